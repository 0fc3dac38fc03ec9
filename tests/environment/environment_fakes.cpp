// The recording fakes of the environment tests.
#include "tests/environment/environment_fakes.h"

#include "tests/support/temp_dir.h"

namespace zuna::test {

// Stores what the code under test asks for, so that a test can compare it afterwards. The
// downloader notes the address even when it is told to fail, but writes the file only on success.
// The page keeps the latest state per slot and, beside it, a list of events in call order.
std::expected<void, std::string> FakeDownloader::fetchToFile(const std::string &url, const std::string &file)
{
    urls.push_back(url);
    if (answer)
        writeFile(file, "package");
    return answer;
}

void RecordingPage::DisableAllButtons()
{
    buttonsEnabled = false;
    events.push_back("disable");
}

void RecordingPage::EnableAllButtons()
{
    buttonsEnabled = true;
    events.push_back("enable");
}

void RecordingPage::setSlotButtonVisible(InstallSlot slot, bool visible)
{
    // The map creates a slot on first use, with its button visible and its text empty.
    slots[slot].buttonVisible = visible;
    events.push_back(visible ? "show button" : "hide button");
}

void RecordingPage::setSlotText(InstallSlot slot, const std::string &text)
{
    slots[slot].text = text;
    events.push_back("text " + text);
}

void RecordingPage::setSlotPosition(InstallSlot slot, int position)
{
    // Positions stay out of events, so tests can compare the exact order of button and text
    // changes whatever the progress steps were.
    slots[slot].position = position;
    slots[slot].positions.push_back(position);
}

OsVersionFacts ntFacts(unsigned major, unsigned minor, bool workstation, Architecture arch, unsigned servicePack)
{
    OsVersionFacts facts;
    facts.platformId = kPlatformNt;
    facts.major = major;
    facts.minor = minor;
    facts.productType = workstation ? kProductWorkstation : 3;
    facts.nativeArchitecture = arch;
    facts.servicePackMajor = servicePack;
    return facts;
}

} // namespace zuna::test
