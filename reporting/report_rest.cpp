// The record of the reinstall on the REST server.
#include "reporting/report_rest.h"

#include "database/sql_helpers.h"
#include "foundation/context.h"
#include "foundation/secret_mask.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "reporting/base64.h"
#include "reporting/mail_subject.h"
#include "reporting/rest_record.h"
#include "reporting/rest_service.h"
#include "reporting/zip_base64.h"

#include <expected>
#include <filesystem>

namespace zuna::reporting {

namespace {

namespace fs = std::filesystem;

// Stores a record of the reinstall on the REST server. OdesliMail first asks restBaseFor for the
// address and passes it to sendReportRecord; from there recordReinstall queries the database,
// buildPayload turns the row and the run log into a Payload, and deliver signs in, stores and
// signs out. Two kinds of failure travel back: an error text when a step could not be carried out,
// and a finished Delivery when the server or the query gave a negative answer. sendReportRecord
// merges both into one Delivery, which logOutcome writes to the log.
constexpr std::string_view kInfoQuery = "EXEC IP99_info_reinstalace";

// What goes to the server besides the row.
struct Payload {
    std::string cislic;
    std::string cislicD;
    std::string json;
    // Empty when the log went into json or when there was no log.
    std::string zip;
};

// A missing column is an error of its own, so it cannot pass for an empty value.
std::expected<std::string, std::string> columnText(const DbResultSet &row, std::string_view name)
{
    const int index = row.columnIndex(name);
    if (index < 0)
        return std::unexpected("Field '" + std::string(name) + "' not found");
    return row.asString(index);
}

// Adds the log inline or gives its zipped form; no log file, no log.
std::expected<std::string, std::string> attachLog(Context &ctx, nlohmann::ordered_json &record)
{
    _log(ctx, "Z setupzunaA.log", "9");
    std::string zip;
    if (const auto file = recordLogFile(ctx.state)) {
        std::error_code ec;
        const auto size = fs::file_size(*file, ec);
        // An existing log that cannot be read stops the whole record; it is not sent without the
        // log.
        if (ec)
            return std::unexpected("Nelze číst " + *file);
        // A log of exactly the limit still goes inline; a larger one leaves the record as it is
        // and comes back as the return value.
        if (size <= kInlineLogLimit) {
            _log(ctx, "connect " + fs::path(*file).filename().string() + " ", "9");
            auto text = readLogText(*file);
            if (!text)
                return std::unexpected("Nelze číst " + *file);
            addInlineLog(record, std::move(*text));
        } else {
            auto zipped = ZipFileToBase64(ctx, *file);
            if (!zipped)
                return std::unexpected(zipped.error());
            zip = std::move(*zipped);
        }
    }
    _log(ctx, "K setupzunaA.log", "9");
    return zip;
}

std::expected<Payload, std::string> buildPayload(Context &ctx, const DbResultSet &row)
{
    _log(ctx, "Creating JSON", "9");
    nlohmann::ordered_json record = reinstallRecord(row, ctx.state.FBylaChyba);
    _log(ctx, "JSON complete", "9");
    // Has to come before recordText below, because a small log is added to record itself.
    auto zip = attachLog(ctx, record);
    if (!zip)
        return std::unexpected(zip.error());
    auto cislic = columnText(row, "CISLIC");
    auto cislicD = columnText(row, "CISLICD");
    if (!cislic)
        return std::unexpected(cislic.error());
    if (!cislicD)
        return std::unexpected(cislicD.error());
    return Payload{std::move(*cislic), std::move(*cislicD), recordText(record), std::move(*zip)};
}

// Steps from the sign-in on; the error text when the client failed.
std::expected<Delivery, std::string> deliver(Context &ctx, RestServer &server, const Payload &payload)
{
    _log(ctx, "RestServer connection", "9");
    auto connected = server.RESTServerConnection();
    if (!connected)
        return std::unexpected(connected.error());
    // A refused sign-in is an answer and not an error, so it skips the extra error line in
    // sendReportRecord.
    if (!*connected)
        return Delivery{DeliveryOutcome::Failed, "přihlášení k REST serveru se nezdařilo, server nevydal token"};
    _log(ctx, "ZapisDataReinstalace", "9");
    _log(ctx, "Licence: " + payload.cislic, "9");
    _log(ctx, "LicenceD: " + payload.cislicD, "9");
    _log(ctx, "JSON:\r\n" + payload.json, "9");
    // The JSON is encoded here, whereas the zip already comes encoded from ZipFileToBase64.
    auto stored = server.ZapisDataReinstalace(payload.cislic, payload.cislicD, base64Encode(payload.json), payload.zip);
    // Signing out comes before stored is looked at, so it happens after a failed store as well.
    server.RESTServerDisconnect();
    if (!stored)
        return std::unexpected(stored.error());
    if (!*stored) {
        _log(ctx, "Error TFrm_srvMain.OdesliMail - REST server - ZapisDataReinstalace se neprovedl", "0");
        return Delivery{DeliveryOutcome::Failed, "ZapisDataReinstalace se neprovedl"};
    }
    return Delivery{DeliveryOutcome::Sent, {}};
}

std::expected<Delivery, std::string> recordReinstall(Context &ctx, const ReportSettings &settings,
                                                     const std::string &baseAddress)
{
    DbConnection *data = ctx.state.ADC_data.get();
    if (!data)
        return std::unexpected("ADC_data not connected");
    const auto row = _OpenSQL(ctx, *data, kInfoQuery);
    if (!row)
        return std::unexpected("Chyba sql příkazu " + std::string(kInfoQuery));
    // No row means there is nothing to record, so the outcome is NotSent and the server is not
    // contacted.
    if (row->rowCount() == 0)
        return Delivery{DeliveryOutcome::NotSent, "IP99_info_reinstalace nevrátila žádný řádek"};
    const auto payload = buildPayload(ctx, *row);
    if (!payload)
        return std::unexpected(payload.error());
    RestServer server(ctx, baseAddress, settings.restPassword, settings.limits, settings.trust);
    return deliver(ctx, server, *payload);
}

void logOutcome(Context &ctx, const Delivery &delivery, const std::string &baseAddress)
{
    switch (delivery.outcome) {
    case DeliveryOutcome::Sent:
        _log(ctx, "OdesliMail - záznam uložen na REST serveru " + baseAddress, "0");
        return;
    case DeliveryOutcome::Failed:
        _log(ctx, "OdesliMail - záznam na REST server neuložen: " + delivery.reason, "0");
        return;
    // Both kinds read the same in the log, with the reason telling them apart.
    case DeliveryOutcome::NotSent:
    case DeliveryOutcome::NotConfigured:
        _log(ctx, "OdesliMail - záznam na REST server se neposílá: " + delivery.reason, "0");
        return;
    }
}

} // namespace

std::optional<std::string> restBaseFor(const ReportSettings &settings, const std::string &localIp,
                                       std::string &problem)
{
    const bool internal = inHouseAddress(localIp, settings.inHouseNetwork, false);
    const std::string &host = internal ? settings.restHostInternal : settings.restHostPublic;
    const char *key = internal ? "RestHostInternal" : "RestHostPublic";
    if (host.empty() || settings.restPassword.empty()) {
        problem = std::string("chybí [REPORT] ") + key + " nebo RestPassword";
        return std::nullopt;
    }
    auto base = restBaseAddress(host);
    if (!base)
        problem = std::string("neplatné [REPORT] ") + key;
    return base;
}

Delivery sendReportRecord(Context &ctx, const ReportSettings &settings, const std::string &baseAddress)
{
    TraceScope trace(ctx, "Zapis data reinstalace");
    // A missing connection is logged as an empty string; recordReinstall then reports it as an
    // error.
    const DbConnection *data = ctx.state.ADC_data.get();
    _log(ctx, "Adc_data connection string: " + maskSecrets(data ? data->connectionString() : "", ctx.state.FPassword),
         "9");
    const auto recorded = recordReinstall(ctx, settings, baseAddress);
    if (!recorded)
        _log(ctx, "Error TFrm_srvMain.OdesliMail - info_reinstalace:" + recorded.error(), "0");
    // An error text becomes Failed with that text as its reason, so the caller sees one type in
    // both cases.
    Delivery delivery = recorded ? *recorded : Delivery{DeliveryOutcome::Failed, recorded.error()};
    delivery.reason = maskSecrets(maskSecrets(delivery.reason, settings.restPassword), ctx.state.FPassword);
    logOutcome(ctx, delivery, baseAddress);
    return delivery;
}

} // namespace zuna::reporting
