#pragma once

#include <functional>
#include <string>

#include "Data/CKWException.h"

// The message of the exception (of the given kind) the call throws;
// "<nothing thrown>" when it throws none, so a comparison with the expected
// message fails.
template <class Exception = Kabelwurm::Data::CKWException>
std::string ThrownMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& exception) {
        return exception.GetMessage();
    }
    return "<nothing thrown>";
}
