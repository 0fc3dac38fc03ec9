// The engine fixture as the product database of a reinstall answers: level 140, no
// transaction left open, the recorded versions a test sets.
#pragma once

#include "tests/engine/engine_fixture.h"

#include <string>

namespace zuna::engine::test {

inline std::string versionQuery(int kind)
{
    return "select max(verze) from T09Verze where poradi =" + std::to_string(kind);
}

inline const std::string kLevelQuery = "select compatibility_level,* from sys.databases  where name='zIvuz_A'";

class ObjectsTest : public EngineTest {
  protected:
    ObjectsTest()
    {
        server.onExact("SELECT @@TRANCOUNT", rows({""}, {{"0"}}));
        server.onExact(kLevelQuery, rows({"compatibility_level"}, {{"140"}}));
    }

    void recordedVersion(int kind, const std::string &version)
    {
        server.onExact(versionQuery(kind), rows({""}, {{version}}));
    }

    bool sentStarting(const std::string &prefix) const
    {
        return !zuna::test::startingWith(server.sqlTexts(), prefix).empty();
    }

    bool sent(const std::string &sql) const
    {
        for (const std::string &s : server.sqlTexts())
            if (s == sql)
                return true;
        return false;
    }
};

} // namespace zuna::engine::test
