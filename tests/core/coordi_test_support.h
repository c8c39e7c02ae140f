/*
 * Shapes outfit records, catalog documents and set entries as JSON, and gives tests a fixture that
 * stores them where the catalog module looks. The free functions only build values; the fixture's
 * write methods turn them into files under the names the module itself declares. A file has to be
 * written before the query that should see it, because the module keeps what it has loaded.
 */
#pragma once
// A throw-away install folder for the outfit data tests: small catalog and set files of the test's own
// under data/, and the catalog module reset around each test.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/catalog_test_support.h"
#include "kelvarn/base/json.h"
#include "kelvarn/core/coordi_catalog/coordi_catalog.h"
#include "kelvarn/paths.h"

namespace kelvarn::test {

namespace coordi = kelvarn::core::coordi_catalog;

inline Json outfit_item(std::int64_t id, std::string_view name, std::string_view part)
{
    return Json{{"id", id}, {"name", name}, {"part", part}};
}

inline Json outfit_file(std::vector<Json> items)
{
    Json list = Json::array();
    for (Json& item : items)
        list.push_back(std::move(item));
    return Json{{"items", std::move(list)}};
}

inline Json set_entry(std::string_view name, std::int64_t id, std::string_view part)
{
    return Json{{"name", name}, {"id", id}, {"part", part}};
}

class CoordiData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir_ / "data");
        paths::override_root(dir_.path());
        // Reset after the root has moved, so the first query of the test loads from the new
        // folder.
        coordi::_reset();
    }
    // Drops what was loaded from this folder, so the next test does not start with it.
    void TearDown() override { coordi::_reset(); }

    void write_data(std::string_view name, const Json& document) const
    {
        write_file(dir_ / "data" / name, json::dumps_indent2(document));
    }
    // Takes raw bytes, for files that no JSON value could produce or that must be damaged in a
    // chosen way.
    void write_data_bytes(std::string_view name, std::string_view bytes) const
    {
        write_file(dir_ / "data" / name, bytes);
    }
    void write_catalog(std::vector<Json> items) const
    {
        write_data(coordi::CATALOG_FILE, outfit_file(std::move(items)));
    }
    void write_sets(const Json& sets) const { write_data(coordi::SETS_FILE, Json{{"sets", sets}}); }

    // The ids of a list of records, in order.
    static std::vector<std::int64_t> ids(const coordi::ItemList& records)
    {
        std::vector<std::int64_t> out;
        for (const Json* record : records)
            out.push_back((*record)["id"].get<std::int64_t>());
        return out;
    }
    static std::vector<std::int64_t> ids(const Json& items)
    {
        std::vector<std::int64_t> out;
        for (const Json& record : items)
            out.push_back(record["id"].get<std::int64_t>());
        return out;
    }

    TempDir dir_;
};

} // namespace kelvarn::test
