#pragma once

#include "IO/IKWStream.h"

namespace Kabelwurm::IO {

// Reads nothing and swallows every write; never open, never at its end. The
// log's debug stream is one until debugging output is asked for.
template <class T>
class CKWIONullStream : public CKWIStream<T>, public CKWOStream<T> {
public:
    void Open(const Data::CKWString&) override {}
    int Read(T*, unsigned int) override { return 0; }
    int Write(const T*, int count) override { return count; }
    void Close() override {}
};

}  // namespace Kabelwurm::IO
