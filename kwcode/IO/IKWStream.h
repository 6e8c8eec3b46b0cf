#pragma once

namespace Kabelwurm::Data {
class CKWString;
}

namespace Kabelwurm::IO {

// The root of every stream. The interfaces below share one state (open,
// end-of-stream, mode) through virtual inheritance, so a stream answers the
// same through any of its interfaces.
class IKWStream {
public:
    virtual ~IKWStream() = default;
    virtual bool IsOpen() const = 0;
    virtual bool IsEOS() const = 0;
    virtual int GetMode() const = 0;
    virtual int SetMode(int mode) = 0;
    virtual void Close() = 0;
};

class CKWStream : public IKWStream {
public:
    bool IsOpen() const override { return m_bOpen; }
    bool IsEOS() const override { return m_bEOS; }
    int GetMode() const override { return m_iMode; }
    int SetMode(int mode) override { return m_iMode = mode; }

protected:
    bool m_bOpen = false;
    bool m_bEOS = false;
    int m_iMode = 0;
};

class IKWSeekableStream : public virtual CKWStream {
public:
    virtual int Seek(int offset, int whence) = 0;
    virtual int Tell() const = 0;
    virtual int GetSize() const = 0;
};

// Position and size; -1 while not known.
class CKWSeekableStream : public IKWSeekableStream {
public:
    int Tell() const override { return m_iPosition; }
    int GetSize() const override { return m_iSize; }

protected:
    // The position a seek aims at: the offset from the start (whence 0), from
    // the position (1) or from 'end' (2); -1 for any other whence. Computed
    // wide, so no offset overflows.
    long long SeekTarget(int offset, int whence, int end) const;

    // Reads from a block held wholly in memory (a mapped file, a memory
    // block): nothing at the end of the stream, else up to count bytes from
    // the position on. Advances the position and sets the end-of-stream flag
    // once the position reaches the size. A stream without block or with an
    // unknown position delivers nothing. Returns the bytes delivered.
    int ReadFromBlock(const char* block, char* buffer, unsigned int count);

    int m_iPosition = -1;
    int m_iSize = -1;
};

template <class T>
class IKWIStream : public virtual CKWStream {
public:
    virtual void Open(const Data::CKWString& name) = 0;
    virtual int Read(T* buffer, unsigned int count) = 0;
    virtual int GetBytesRead() const = 0;
};

template <class T>
class CKWIStream : public IKWIStream<T> {
public:
    int GetBytesRead() const override { return m_iBytesRead; }

protected:
    int m_iBytesRead = 0;
};

template <class T>
class IKWOStream : public virtual CKWStream {
public:
    virtual int Write(const T* data, int count) = 0;
    virtual int GetBytesWritten() const = 0;
};

template <class T>
class CKWOStream : public IKWOStream<T> {
public:
    int GetBytesWritten() const override { return m_iBytesWritten; }

protected:
    int m_iBytesWritten = 0;
};

}  // namespace Kabelwurm::IO
