#pragma once

#include <string>
#include <string_view>

namespace plat::os {

// Text that came from outside the program (a script, a file, a message) as
// it can be written safely on a terminal, into a log or into a message box:
// UTF-8 characters that print, blanks, tabs and line breaks stay as they
// are; every other byte (a control character, a byte of no UTF-8
// character) is written as "\x" and two hexadecimal digits, "\x1B" for the
// escape that starts a terminal's command.
std::string PrintableText(std::string_view text);

}  // namespace plat::os
