#pragma once

#include "Data/CKWArray.h"
#include "IO/IKWStream.h"

namespace Kabelwurm::IO {

// Copies every write to each of its target streams, in the order they were
// added. The targets belong to the caller.
template <class T>
class CKWOMultiStream : public CKWOStream<T> {
public:
    void AddStream(IKWOStream<T>* stream) { m_CStreams.PushBack(stream); }

    // Returns the count, whatever the targets took.
    int Write(const T* data, int count) override {
        for (IKWOStream<T>* stream : m_CStreams) stream->Write(data, count);
        return count;
    }
    // Closes every target.
    void Close() override {
        for (IKWOStream<T>* stream : m_CStreams) stream->Close();
        this->m_bOpen = false;
    }

private:
    Data::CKWArray<IKWOStream<T>*> m_CStreams;
};

}  // namespace Kabelwurm::IO
