// Console lines of the tool.
#include "service_installer/console_ui.h"

#include "foundation/secret_mask.h"

namespace zuna::installer {

// Prints messages with the password masked, flushing after each so it shows at once.
void ConsoleUi::writeLine(std::string_view text)
{
    std::string line = maskSecrets(text, m_password);
#ifndef _WIN32
    // Erasing just the CR keeps the line feed: "a\r\nb" becomes "a\nb".
    for (std::size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at))
        line.erase(at, 1);
#endif
    m_out << line << '\n';
    m_out.flush();
}

int ConsoleUi::showMessage(const MessageRequest &request)
{
    writeLine(request.text);
    return mrOk;
}

} // namespace zuna::installer
