/*
 * Holds the method signatures the socket layer names in its failure messages, one constant per
 * operation, and ErrorCalling, which builds from a signature, an error code and an error text the
 * full message a test compares against.
 */
#pragma once

#include <string>


// The texts the socket layer reports failures with, for the tests of the
// sockets and of the socket stream.
namespace SocketTexts {

inline const char* const kBind =
    "int __thiscall Kabelwurm::Net::CKWWinSock::Bind(const class Kabelwurm::Net::CKWSocket &,const class "
    "Kabelwurm::Net::CKWSocketAddress *)";
inline const char* const kListen =
    "int __thiscall Kabelwurm::Net::CKWWinSock::Listen(const class Kabelwurm::Net::CKWSocket &,int)";
inline const char* const kAccept =
    "void __thiscall Kabelwurm::Net::CKWWinSock::Accept(class Kabelwurm::Net::CKWSocket &,const class "
    "Kabelwurm::Net::CKWSocket &,class Kabelwurm::Net::CKWSocketAddress *)";
inline const char* const kReceive =
    "int __thiscall Kabelwurm::Net::CKWWinSock::Receive(const class Kabelwurm::Net::CKWSocket &,char *,int,int)";
inline const char* const kSend =
    "int __thiscall Kabelwurm::Net::CKWWinSock::Send(const class Kabelwurm::Net::CKWSocket &,const char *,int,int)";
inline const char* const kClose = "int __thiscall Kabelwurm::Net::CKWSocket::Close(void)";

// Joins the parts in the fixed form Error calling '<signature>': <code>: '<text>'; for example
// kClose with code 5 and text "x" gives "Error calling 'int __thiscall
// Kabelwurm::Net::CKWSocket::Close(void)': 5: 'x'".
inline std::string ErrorCalling(const char* signature, int code, const char* text) {
    return std::string("Error calling '") + signature + "': " + std::to_string(code) + ": '" + text + "'";
}

}  // namespace SocketTexts
