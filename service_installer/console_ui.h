// The UI port of the console tool: every message is one line on standard output, with
// the password masked; there is nothing else to show.
#pragma once

#include "foundation/ui_port.h"

#include <ostream>
#include <string>
#include <string_view>

namespace zuna::installer {

class ConsoleUi final : public UiPort {
  public:
    ConsoleUi(std::ostream &out, std::string password) : m_out(out), m_password(std::move(password)) {}

    // One line: masked, and with CR LF inside the text as the platform's line break.
    void writeLine(std::string_view text);

    int showMessage(const MessageRequest &request) override;
    void setStatus(const std::string &) override {}
    void setProgress(int) override {}
    void showPage(const std::string &) override {}
    void setCursor(CursorKind) override {}
    void showLogViewer(const std::string &) override {}
    void debugWrite(const std::string &, bool) override {}
    void processEvents() override {}
    void runOnUiThread(const std::function<void()> &fn) override { fn(); }
    bool isUiThread() const override { return true; }

  private:
    std::ostream &m_out;
    std::string m_password;
};

} // namespace zuna::installer
