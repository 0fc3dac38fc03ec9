// The reinstall record and the REST base address.
#include "reporting/rest_record.h"
#include "reporting/rest_service.h"

#include <gtest/gtest.h>

namespace zuna::reporting {
namespace {

// Checks the pure text functions behind the REST record: restBaseAddress turns a host setting into
// a base address or refuses it, and reinstallRecord, addInlineLog and recordText build the JSON
// from a result row. The record tests call them in that order, because the log is added to an
// existing record and the text is made last.
TEST(RestBaseAddressTest, SchemeHostAndPortWithTheirDefaults)
{
    // A null second value means the setting is refused. Surrounding spaces are trimmed, the scheme
    // is lowered, and a missing port becomes 56881, also behind a bracketed IPv6 host.
    const std::pair<const char *, const char *> cases[] = {
        {"10.0.0.1", "http://10.0.0.1:56881/zuna/"},
        {" rest.example.cz ", "http://rest.example.cz:56881/zuna/"},
        {"https://rest.example.cz", "https://rest.example.cz:56881/zuna/"},
        {"HTTP://127.0.0.1:8080/", "http://127.0.0.1:8080/zuna/"},
        {"http://[::1]:8080", "http://[::1]:8080/zuna/"},
        {"http://[::1]", "http://[::1]:56881/zuna/"},
        {"", nullptr},
        {"ftp://rest.example.cz", nullptr},
        {"http://user:pw@rest.example.cz", nullptr},
        {"http://rest.example.cz/other", nullptr},
        {"http://rest example", nullptr},
    };
    for (const auto &[setting, expected] : cases) {
        SCOPED_TRACE(setting);
        const auto base = restBaseAddress(setting);
        if (!expected) {
            EXPECT_FALSE(base);
            // Leaves before the dereference below, which needs a value.
            continue;
        }
        ASSERT_TRUE(base);
        EXPECT_EQ(*base, expected);
    }
}

TEST(ReinstallRecordTest, ColumnsInOrderAsTextsWithoutLicenceColumns)
{
    // The licence columns are dropped whatever the case of their names: "cislic" and "CisLicD" are
    // both absent below. The integer column still gives the text "5", and NULL becomes "".
    const DbResultSet row({{"Verze"}, {"cislic"}, {"NAZEV"}, {"CisLicD"}, {"ZALOHA", DbColumnType::Integer}, {"Pozn"}},
                          {{"2026.1", "123", "Firma \"Ž\" {s;r.o.}\\", "D-9", "5", std::nullopt}});
    // True yields "-1" in REINSTALACE_CHYBA; the next test passes false and gets "0".
    auto record = reinstallRecord(row, true);
    addInlineLog(record, "řádek\r\n\tdva");
    // Compared as a whole, so column order, indentation and escaping are all fixed; the two added
    // fields come after the row's columns.
    EXPECT_EQ(recordText(record), "{\n"
                                  "  \"Reinstalace\": [\n"
                                  "    {\n"
                                  "      \"Verze\": \"2026.1\",\n"
                                  "      \"NAZEV\": \"Firma \\\"Ž\\\" {s;r.o.}\\\\\",\n"
                                  "      \"ZALOHA\": \"5\",\n"
                                  "      \"Pozn\": \"\",\n"
                                  "      \"REINSTALACE_CHYBA\": \"-1\",\n"
                                  "      \"LOGREINSTALACE\": \"řádek\\r\\n\\tdva\"\n"
                                  "    }\n"
                                  "  ]\n"
                                  "}");
}

TEST(ReinstallRecordTest, InvalidUtf8IsReplacedNotRefused)
{
    // 0xE8 announces a three-byte sequence, but 0xE1 cannot continue it, so U+FFFD (EF BF BD) must
    // take its place.
    const DbResultSet row({{"NAZEV"}}, {{"Firma \xE8\xE1st"}});
    auto record = reinstallRecord(row, false);
    addInlineLog(record, "log \xFF end");
    const std::string text = recordText(record);
    EXPECT_NE(text.find("\"NAZEV\": \"Firma \xEF\xBF\xBD"), std::string::npos) << text;
    EXPECT_NE(text.find("\"LOGREINSTALACE\": \"log \xEF\xBF\xBD end\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"REINSTALACE_CHYBA\": \"0\""), std::string::npos);
}

} // namespace
} // namespace zuna::reporting
