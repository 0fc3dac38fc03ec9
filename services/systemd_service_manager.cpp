// systemd behind the service manager calls. systemd has no check point: a pending state
// carries the unit's own start or stop timeout as its wait hint, so the bounded wait ends
// when the unit's timeout has passed without a change.
#include "services/systemd_service_manager.h"

#include "services/process_pipe.h"
#include "services/service_error_text.h"
#include "services/systemd_unit.h"
#include "foundation/text_util.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zuna::services {

namespace {

// Carries out service manager calls by running systemctl and reading its text output. openManager,
// openService and createService store a record under a number, and the later calls turn that
// number back into a unit name. startService and controlService only queue a job, then note the
// request on the handle so that queryStatus can tell a queued change from a settled state. The
// failures noted through fail leave a code and a detail behind, which errorText joins until
// another failure replaces them. Creating a service checks the name and the folder first, writes
// the unit file next, and only then tells systemd.
std::string hostName()
{
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return buffer;
}

// A host named "alpha.lan" is matched by "alpha.lan" and by "alpha", in any case. The machine name
// is not empty by the time hosts are compared, so a failed host lookup, which yields an empty
// string, matches nothing.
bool isLocalMachine(const std::string &machine)
{
    if (machine.empty() || machine == "." || equalsNoCase(machine, "localhost"))
        return true;
    const std::string host = hostName();
    const std::string shortHost = host.substr(0, host.find('.'));
    return equalsNoCase(machine, host) || equalsNoCase(machine, shortHost);
}

// An unreadable or absent timeout falls back to 90000 ms. "infinity" arrives as the largest 64-bit
// value and is cut to 0xFFFFFFFF rather than wrapped to a small number, so the overall cap, not
// the hint, ends such a wait. "1min 30s" gives 90000, which waitPauseMilliseconds turns into a
// query every 9 seconds.
std::uint32_t hintOf(std::string_view showOutput, std::string_view property)
{
    const auto value = showProperty(showOutput, property);
    const auto ms = value ? timeSpanMilliseconds(*value) : std::nullopt;
    if (!ms)
        return 90000; // systemd's default timeout
    return *ms > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(*ms);
}

// The account the unit runs under: the owner of the program's folder. Root only for a
// folder that no one else can write, or anyone could replace what root runs.
std::expected<std::string, std::string> unitUser(const std::string &folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return std::unexpected(folder + ": " + std::strerror(errno));
    if (info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(folder + ": složka patří správci a mohou do ní zapisovat i jiní uživatelé");
    // getpwuid answers from storage that later lookups may overwrite, so the name is copied into a
    // string before returning.
    const passwd *account = ::getpwuid(info.st_uid);
    if (!account)
        return std::unexpected(folder + ": vlastník složky není známý účet");
    return std::string(account->pw_name);
}

// Creates the file only when nothing has that name yet: O_EXCL refuses an existing file or link
// instead of overwriting it. A short write or a failed sync counts as failure and removes the
// file, so systemd never reads half a unit.
bool writeNewFile(const std::string &path, const std::string &content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !synced)
        ::unlink(path.c_str());
    return written && synced;
}

} // namespace

SystemdServiceManager::SystemdServiceManager(SystemdSettings settings, std::function<void(std::uint32_t)> sleeper)
    : m_settings(std::move(settings)), m_sleeper(std::move(sleeper))
{
}

// Returns false so that a bool method can end with "return fail(...)"; methods with another result
// type use the comma operator to return 0, nullptr or nullopt instead. Leaving out the detail
// clears the previous one, which keeps an old text from joining a new code.
bool SystemdServiceManager::fail(std::uint32_t code, std::string detail)
{
    m_lastError = code;
    m_lastDetail = std::move(detail);
    return false;
}

// Numbers count up from 1, which keeps 0 free as the failure result of the open and create calls.
ServiceHandle SystemdServiceManager::add(Handle handle)
{
    const ServiceHandle id = m_next++;
    m_handles.emplace(id, std::move(handle));
    return id;
}

// Accepts service handles only; a manager handle has no unit and is refused like an unknown
// number. The pointer leads into the map, whose elements stay in place when others are added or
// removed, so it holds until closeHandle erases this very entry.
SystemdServiceManager::Handle *SystemdServiceManager::serviceHandle(ServiceHandle handle)
{
    const auto it = m_handles.find(handle);
    if (it == m_handles.end() || it->second.manager) {
        fail(6);
        return nullptr;
    }
    return &it->second;
}

std::string SystemdServiceManager::unitPath(const std::string &unit) const
{
    return (std::filesystem::path(m_settings.unitFolder) / unit).string();
}

// Runs one command to its end and records any failure, so callers may return at once or set a more
// precise code afterwards. The first option makes systemctl fail where it would otherwise ask for
// a password.
SystemdServiceManager::Answer SystemdServiceManager::systemctl(const std::vector<std::string> &arguments)
{
    std::vector<std::string> all{"--no-ask-password", "--no-pager"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto result = runProcess(m_settings.systemctl, all);
    if (!result) {
        fail(kErrorGenFailure, m_settings.systemctl + ": " + result.error());
        return {};
    }
    if (result->exitCode != 0) {
        // The error stream usually explains the failure; standard output stands in when that
        // stream is empty.
        fail(kErrorGenFailure, trim(result->err.empty() ? result->out : result->err));
        return {false, result->out};
    }
    return {true, result->out};
}

// Gives systemd's own word, without the handle's request mixed in. startService needs it that way:
// queryStatus would still report an inactive unit as start pending after an earlier start request.
std::optional<std::string> SystemdServiceManager::activeState(const std::string &unit)
{
    const Answer answer = systemctl({"show", "-p", "ActiveState", unit});
    if (!answer.ok)
        return std::nullopt;
    return showProperty(answer.out, "ActiveState");
}

ServiceHandle SystemdServiceManager::openManager(const std::string &machine, std::uint32_t access)
{
    if (!isLocalMachine(machine))
        return fail(kErrorInvalidComputerName), 0;
    // Full access is tested here against the unit folder, so a caller without write permission
    // learns it on opening and not halfway through creating a service.
    if (access == kScManagerAllAccess && ::access(m_settings.unitFolder.c_str(), W_OK) != 0)
        return fail(kErrorAccessDenied), 0;
    return add(Handle{true, access, {}, Request::None});
}

ServiceHandle SystemdServiceManager::openService(ServiceHandle manager, const std::string &name,
                                                 std::uint32_t access)
{
    if (!m_handles.contains(manager))
        return fail(6), 0;
    const std::string unit = systemdUnitName(name);
    const Answer answer = systemctl({"show", "-p", "LoadState", unit});
    if (!answer.ok)
        return 0;
    const auto state = showProperty(answer.out, "LoadState");
    // systemctl show also succeeds for a unit that does not exist, so the exit code proves nothing
    // and LoadState has to be read.
    if (!state || *state == "not-found")
        return fail(kErrorServiceDoesNotExist), 0;
    return add(Handle{false, access, unit, Request::None});
}

// Refuses early while nothing has been changed; from the written file onwards, a failure has to be
// undone. The new service is enabled but not started.
ServiceHandle SystemdServiceManager::createService(ServiceHandle manager, const ServiceCreation &creation)
{
    const auto it = m_handles.find(manager);
    if (it == m_handles.end() || it->second.access != kScManagerAllAccess)
        return fail(kErrorAccessDenied), 0;
    const std::string unit = systemdUnitName(creation.serviceName);
    const std::string path = unitPath(unit);
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as an
    // existing service.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return fail(kErrorServiceExists), 0;
    const std::string folder = std::filesystem::path(creation.binaryPathName).parent_path().string();
    const auto user = unitUser(folder);
    if (!user)
        return fail(kErrorAccessDenied, user.error()), 0;
    const UnitContent content{creation.displayName, creation.binaryPathName, folder, *user};
    const auto text = systemdUnitText(content);
    // The text is missing exactly when unitValueProblem finds something, so asking it about the
    // same content gives the reason.
    if (!text)
        return fail(kErrorInvalidName, unitValueProblem(content)), 0;
    // A unit file that appeared after the check above makes the exclusive open fail with EEXIST,
    // which is reported as an existing service too.
    if (!writeNewFile(path, *text))
        return fail(errno == EEXIST ? kErrorServiceExists : kErrorAccessDenied, path + ": " + std::strerror(errno)), 0;
    // systemd must reload before it knows the new file, and enable runs only if that succeeded.
    if (!systemctl({"daemon-reload"}).ok || !systemctl({"enable", unit}).ok) {
        // The cause is saved before the clean-up, because the second daemon-reload would overwrite
        // the last error if it failed as well.
        const std::uint32_t code = m_lastError;
        const std::string detail = m_lastDetail;
        ::unlink(path.c_str());
        systemctl({"daemon-reload"});
        return fail(code, detail), 0;
    }
    return add(Handle{false, creation.desiredAccess, unit, Request::None});
}

bool SystemdServiceManager::deleteService(ServiceHandle service)
{
    Handle *handle = serviceHandle(service);
    if (!handle)
        return false;
    // Disabling comes before the unlink because systemctl takes the links to remove from the
    // unit's [Install] section. It does not stop a running service.
    if (!systemctl({"disable", handle->unit}).ok)
        return false;
    // A file that is already gone is no error; the reload still has to follow so that systemd
    // forgets the unit.
    if (::unlink(unitPath(handle->unit).c_str()) != 0 && errno != ENOENT)
        return fail(kErrorAccessDenied, unitPath(handle->unit) + ": " + std::strerror(errno));
    return systemctl({"daemon-reload"}).ok;
}

bool SystemdServiceManager::startService(ServiceHandle service)
{
    Handle *handle = serviceHandle(service);
    if (!handle)
        return false;
    const auto state = activeState(handle->unit);
    if (!state)
        return false;
    if (*state == "active" || *state == "activating" || *state == "reloading")
        return fail(kErrorServiceAlreadyRunning);
    // With --no-block systemctl returns once the job is queued, so success here does not mean that
    // the service runs.
    if (!systemctl({"start", "--no-block", handle->unit}).ok)
        return false;
    // Noted only after systemctl accepted the job; from here on queryStatus reads "inactive" as
    // start pending.
    handle->request = Request::Start;
    return true;
}

bool SystemdServiceManager::controlService(ServiceHandle service, std::uint32_t control, ServiceStatus &status)
{
    Handle *handle = serviceHandle(service);
    if (!handle)
        return false;
    if (control != kServiceControlStop)
        return fail(1052); // ERROR_INVALID_SERVICE_CONTROL
    // This status already takes the handle's request into account: a unit whose queued start has
    // not begun reads as start pending, so it can still be stopped.
    if (!queryStatus(service, status))
        return false;
    if (status.dwCurrentState == kServiceStopped)
        return fail(kErrorServiceNotActive);
    if (!systemctl({"stop", "--no-block", handle->unit}).ok)
        return false;
    handle->request = Request::Stop;
    // Queried again after the request was noted, so a unit that still shows "active" comes back as
    // stop pending and the caller can hand status straight to waitForState.
    return queryStatus(service, status);
}

bool SystemdServiceManager::queryStatus(ServiceHandle service, ServiceStatus &status)
{
    Handle *handle = serviceHandle(service);
    if (!handle)
        return false;
    const Answer answer =
        systemctl({"show", "-p", "ActiveState", "-p", "TimeoutStartUSec", "-p", "TimeoutStopUSec", handle->unit});
    if (!answer.ok)
        return false;
    // A missing property becomes an empty word and ends in the last branch, as stopped.
    const std::string state = showProperty(answer.out, "ActiveState").value_or("");
    status.dwCheckPoint = 0;
    status.dwWaitHint = 0;
    if (state == "active" || state == "reloading") {
        // A stop that systemd has queued but not begun still shows the unit active.
        status.dwCurrentState = handle->request == Request::Stop ? kServiceStopPending : kServiceRunning;
    } else if (state == "activating") {
        status.dwCurrentState = kServiceStartPending;
    } else if (state == "deactivating") {
        status.dwCurrentState = kServiceStopPending;
    } else if (state == "inactive" && handle->request == Request::Start) {
        // The queued start has not begun yet; a start that failed shows "failed".
        status.dwCurrentState = kServiceStartPending;
    } else {
        // Reached by "failed", by "inactive" without a start request, and by any word not named
        // above.
        status.dwCurrentState = kServiceStopped;
    }
    // Only pending states carry a hint; the others keep the 0 set above.
    if (status.dwCurrentState == kServiceStartPending)
        status.dwWaitHint = hintOf(answer.out, "TimeoutStartUSec");
    if (status.dwCurrentState == kServiceStopPending)
        status.dwWaitHint = hintOf(answer.out, "TimeoutStopUSec");
    return true;
}

std::optional<std::string> SystemdServiceManager::queryConfig(ServiceHandle service)
{
    Handle *handle = serviceHandle(service);
    if (!handle)
        return std::nullopt;
    const Answer answer = systemctl({"show", "-p", "ExecStart", handle->unit});
    if (!answer.ok)
        return std::nullopt;
    return execStartPath(answer.out);
}

// The type argument is ignored, as only service units are listed. Names come back in systemd's
// escaped form, without the suffix.
std::optional<std::vector<std::string>> SystemdServiceManager::enumerate(ServiceHandle manager,
                                                                                  std::uint32_t,
                                                                                  std::uint32_t state,
                                                                                  std::size_t bufferBytes)
{
    if (!m_handles.contains(manager))
        return fail(6), std::nullopt;
    // --all adds inactive units, and --plain drops the status marks that would otherwise come
    // before the unit name.
    const Answer answer = systemctl({"list-units", "--type=service", "--all", "--plain", "--no-legend"});
    if (!answer.ok)
        return std::nullopt;
    std::vector<std::string> names;
    std::size_t used = 0;
    for (const std::string &line : splitLines(answer.out)) {
        // unit load active sub description...
        std::vector<std::string> fields;
        std::size_t at = 0;
        const std::string_view text = trimView(line);
        // Stops after four words so that the description keeps its own blanks. For "a.service
        // loaded active running My app", at then points to "My app". A run of blanks yields no
        // empty fields, since end equals at there.
        while (fields.size() < 4 && at < text.size()) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            if (end > at)
                fields.emplace_back(text.substr(at, end - at));
            at = end + 1;
        }
        if (fields.size() < 4 || !fields[0].ends_with(".service"))
            continue;
        const bool active = fields[2] == "active" || fields[2] == "activating" || fields[2] == "reloading" ||
                            fields[2] == "deactivating";
        // A unit is kept when the caller's mask has the bit for its group; "failed" falls into the
        // inactive group.
        if ((active && !(state & kServiceActive)) || (!active && !(state & kServiceInactive)))
            continue;
        const std::string name = fields[0].substr(0, fields[0].size() - 8);
        const std::string description = at < text.size() ? std::string(text.substr(at)) : std::string();
        // Counts 44 bytes per entry plus two for every character and terminator of both texts:
        // "cron" with "Jobs" takes 44 + 10 + 10 = 64. The first entry beyond bufferBytes ends the
        // list, and the names before it are still returned.
        used += 44 + 2 * (name.size() + 1) + 2 * (description.size() + 1);
        if (used > bufferBytes)
            break;
        names.push_back(name);
    }
    return names;
}

// Takes manager and service handles alike. Closing a manager leaves the services opened through it
// usable, and closing the same number twice fails.
bool SystemdServiceManager::closeHandle(ServiceHandle handle)
{
    return m_handles.erase(handle) == 1 || fail(6);
}

void SystemdServiceManager::sleep(std::uint32_t milliseconds)
{
    if (m_sleeper) {
        m_sleeper(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string SystemdServiceManager::errorText(std::uint32_t code) const
{
    std::string text = serviceErrorText(code);
    // The detail belongs to the latest failure, so it is added only when the code asked about is
    // that one.
    if (code == m_lastError && !m_lastDetail.empty())
        text += " (" + m_lastDetail + ")";
    return text;
}

} // namespace zuna::services
