/*
 * Checks how a JSON map is stored as a record with two backups: a mirror of the current version
 * (.bak) and the version before it (.bak2). A write validates the value, saves the current record
 * as the previous version if it is valid and differs, replaces the record, then refreshes the
 * mirror. A read takes the first acceptable file in the order record, mirror, previous. A failed
 * backup is reported in the returned list, while a failed record write throws. The byte-level
 * writer does the same for ready-made text and remembers a digest of what it stored, which can
 * save reading the record back.
 */
#include "kelvarn/core/json_records.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kelvarn/base/digest.h"
#include "kelvarn/base/native_file.h"
#include "support/file_size_limit.h"
#include "support/host.h"

namespace {

namespace fs = std::filesystem;
namespace records = kelvarn::core::json_records;
using kelvarn::Json;

// Works in a temporary folder of its own. The record lies in a subfolder that does not exist at
// first, so tests can tell whether a write created it.
class JsonRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = kelvarn::testing::make_temp_dir("kelvarn-records");
        // Sends the usual home and settings folders to the temporary one as well, so nothing is
        // looked up in or written to the real ones.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "KELVARN_CONFIG_DIR", "LOCALAPPDATA"})
            kelvarn::testing::set_env(name, dir_);
        record_ = dir_ / "nested" / "record.json";
        mirror_ = dir_ / "nested" / "record.json.bak";
        previous_ = dir_ / "nested" / "record.json.bak2";
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string bytes_of(const fs::path& path)
    {
        // Binary mode here and in put() keeps line ends and odd bytes as they are, so contents can
        // be compared exactly.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void put(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Lists the folder's entries, which shows files that should not be there as well as those that
    // should.
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(record_.parent_path()))
            out.insert(entry.path().filename().string());
        return out;
    }

    fs::path dir_, record_, mirror_, previous_;
};

// The suffix goes after the full name, not in place of the extension, so "state.v1.json" keeps its
// ".json" in both backups.
TEST_F(JsonRecordsTest, BackupPathsAppendToTheWholeName)
{
    const auto [mirror, previous] = records::backup_paths(fs::path("/a/b/state.v1.json"));
    EXPECT_EQ(mirror, fs::path("/a/b/state.v1.json.bak"));
    EXPECT_EQ(previous, fs::path("/a/b/state.v1.json.bak2"));
}

TEST_F(JsonRecordsTest, FirstWriteCreatesFolderRecordAndMirrorOnly)
{
    // The returned list holds failed backup steps, so empty means that all went well. There is no
    // .bak2 yet because there was no earlier version.
    EXPECT_TRUE(records::write_record(record_, Json{{"k", "값"}, {"n", 1}}).empty());
    EXPECT_EQ(names(), (std::set<std::string>{"record.json", "record.json.bak"}));
    EXPECT_EQ(bytes_of(record_), "{\"k\":\"\xEA\xB0\x92\",\"n\":1}"); // raw UTF-8, compact, no newline
    EXPECT_EQ(bytes_of(mirror_), bytes_of(record_));
}

TEST_F(JsonRecordsTest, SecondWriteKeepsThePreviousVersionAndARepeatLeavesItAlone)
{
    records::write_record(record_, Json{{"k", "값"}});
    records::write_record(record_, Json{{"k", "값2"}});
    EXPECT_EQ(bytes_of(record_), "{\"k\":\"값2\"}");
    EXPECT_EQ(bytes_of(mirror_), "{\"k\":\"값2\"}");
    EXPECT_EQ(bytes_of(previous_), "{\"k\":\"값\"}");

    // Writing the same value again must not count as a change: otherwise the previous version
    // would become a copy of the current one and the real older one would be lost.
    EXPECT_TRUE(records::write_record(record_, Json{{"k", "값2"}}).empty());
    EXPECT_EQ(bytes_of(previous_), "{\"k\":\"값\"}");
    EXPECT_EQ(bytes_of(record_), "{\"k\":\"값2\"}");
    EXPECT_EQ(bytes_of(mirror_), "{\"k\":\"값2\"}");
    EXPECT_EQ(names(), (std::set<std::string>{"record.json", "record.json.bak", "record.json.bak2"}));
}

// The comparison uses the encoded text, so the same pairs in another order are a new version and
// the old order is saved.
TEST_F(JsonRecordsTest, KeyOrderCountsAsAChange)
{
    records::write_record(record_, Json{{"a", 1}, {"b", 2}});
    records::write_record(record_, Json{{"b", 2}, {"a", 1}});
    EXPECT_EQ(bytes_of(previous_), "{\"a\":1,\"b\":2}");
    EXPECT_EQ(bytes_of(record_), "{\"b\":2,\"a\":1}");
}

// The stored file differs only in spacing. It is parsed and encoded again before comparing, so no
// previous version is made, yet the record is still rewritten in compact form.
TEST_F(JsonRecordsTest, UnchangedTestComparesEncodingsNotDiskBytes)
{
    put(record_, "{ \"k\" :  \"v\" }\n");
    records::write_record(record_, Json{{"k", "v"}});
    EXPECT_FALSE(fs::exists(previous_));
    EXPECT_EQ(bytes_of(record_), "{\"k\":\"v\"}");
}

// One reading situation: what each of the three files holds, with an unset optional for a file
// that does not exist, and the value and file that should be chosen.
struct ReadCase
{
    const char* name;
    std::optional<std::string> record, mirror, previous;
    bool validate;               // accept only maps holding "ok"
    std::string expected_record; // compact, or "" for an error
    int expected_source;         // 0 record, 1 mirror, 2 previous; -1 damaged, -2 not found
};

// A file is passed over when it is missing, is not valid UTF-8 or JSON, is not a map, or is
// refused by the validator. A leading byte order mark is tolerated. If no file is acceptable, the
// error depends on whether at least one existed.
TEST_F(JsonRecordsTest, ReadTakesTheFirstValidCandidate)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<ReadCase> cases = {
        {"plain record", "{\"ok\":1}", "{\"ok\":2}", std::nullopt, false, "{\"ok\":1}", 0},
        {"record with BOM", bom + "{\"ok\":\"가\"}", std::nullopt, std::nullopt, false, "{\"ok\":\"가\"}", 0},
        {"broken record, valid mirror", "{\"ok\":", "{\"ok\":2}", "{\"ok\":3}", false, "{\"ok\":2}", 1},
        {"array record", "[1,2]", "{\"ok\":2}", std::nullopt, false, "{\"ok\":2}", 1},
        {"only previous", std::nullopt, std::nullopt, "{\"ok\":3}", false, "{\"ok\":3}", 2},
        {"validator skips two", "{\"old\":1}", "{\"old\":1}", "{\"ok\":3}", true, "{\"ok\":3}", 2},
        {"not UTF-8", "{\"ok\":\"\xFF\"}", std::nullopt, "{\"ok\":3}", false, "{\"ok\":3}", 2},
        {"all damaged", "nope", "[]", "null", false, "", -1},
        {"validator rejects all", "{\"a\":1}", "{\"a\":1}", "{\"a\":1}", true, "", -1},
        {"none exists", std::nullopt, std::nullopt, std::nullopt, false, "", -2},
    };
    const records::Validator validator = [](const Json& value) { return value.contains("ok"); };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files of the previous case; one left over could serve as a valid backup and
        // hide a failure.
        fs::remove_all(record_.parent_path());
        fs::create_directories(record_.parent_path());
        if (c.record)
            put(record_, *c.record);
        if (c.mirror)
            put(mirror_, *c.mirror);
        if (c.previous)
            put(previous_, *c.previous);
        // The conditional yields a temporary, and binding it to a const reference keeps it alive
        // until the end of the round.
        const records::Validator& v = c.validate ? validator : records::Validator{};
        if (c.expected_source >= 0) {
            const auto [value, source] = records::read_record(record_, v);
            EXPECT_EQ(kelvarn::json::dumps_compact(value), c.expected_record);
            const fs::path expected[] = {record_, mirror_, previous_};
            EXPECT_EQ(source, expected[c.expected_source]);
        } else if (c.expected_source == -1) {
            // Here a file exists but none is usable, which is reported as bad input and not as a
            // missing file. Callers can thus tell damage from a first start.
            try {
                records::read_record(record_, v);
                ADD_FAILURE() << "no error";
            } catch (const kelvarn::InputError& error) {
                EXPECT_STREQ(error.what(), "유효한 저장 기록과 백업을 읽을 수 없습니다.");
            }
        } else {
            try {
                records::read_record(record_, v);
                ADD_FAILURE() << "no error";
            } catch (const records::FileNotFoundError& error) {
                EXPECT_EQ(error.what(), record_.string());
            }
        }
    }
}

// A validator may use at() and get() without checks of its own: the JSON exceptions they throw
// count as a refusal, and reading moves on to the next file.
TEST_F(JsonRecordsTest, ValidatorValueAndKeyErrorsMarkACandidateDamaged)
{
    put(record_, "{\"a\":1}");
    put(mirror_, "{\"n\":\"x\"}");
    put(previous_, "{\"n\":5}");
    const records::Validator validator = [](const Json& value) {
        return value.at("n").get<int>() > 0; // out_of_range on the record, type_error on the mirror
    };
    const auto [value, source] = records::read_record(record_, validator);
    EXPECT_EQ(source, previous_);
    EXPECT_EQ(value, Json({{"n", 5}}));
}

// The current record cannot be parsed, so it is not worth keeping as the previous version. The old
// .bak2 is left as it is, even though it is damaged too.
TEST_F(JsonRecordsTest, WriteOverDamagedFilesLeavesTheDamagedPreviousAlone)
{
    put(record_, "x");
    put(mirror_, "y");
    put(previous_, "z");
    EXPECT_TRUE(records::write_record(record_, Json{{"k", 1}}).empty());
    EXPECT_EQ(bytes_of(record_), "{\"k\":1}");
    EXPECT_EQ(bytes_of(mirror_), "{\"k\":1}");
    EXPECT_EQ(bytes_of(previous_), "z");
}

// The validator is applied to the stored record as well as to the new value. The stored 1 is valid
// JSON but refused, so it does not become the previous version.
TEST_F(JsonRecordsTest, CurrentRecordRejectedByValidatorIsNotKept)
{
    const records::Validator validator = [](const Json& value) { return value.value("v", 0) == 2; };
    put(record_, "{\"v\":1}");
    put(mirror_, "{\"v\":1}");
    records::write_record(record_, Json{{"v", 2}}, validator);
    EXPECT_EQ(bytes_of(record_), "{\"v\":2}");
    EXPECT_FALSE(fs::exists(previous_));
}

// The value is checked before anything is written: the record keeps its bytes and not even a
// mirror appears. The last case is a proper map that only the validator refuses.
TEST_F(JsonRecordsTest, RefusedValuesTouchNoFile)
{
    put(record_, "{\"k\":1}");
    const records::Validator reject = [](const Json&) { return false; };
    const std::vector<std::pair<Json, records::Validator>> cases = {
        {Json::array({1, 2}), {}}, {Json("text"), {}}, {Json(nullptr), {}}, {Json{{"k", 2}}, reject}};
    for (const auto& [value, validator] : cases) {
        SCOPED_TRACE(value.dump());
        try {
            records::write_record(record_, value, validator);
            ADD_FAILURE() << "no error";
        } catch (const kelvarn::InputError& error) {
            EXPECT_STREQ(error.what(), "저장 기록 형식이 올바르지 않습니다.");
        }
    }
    EXPECT_EQ(names(), std::set<std::string>{"record.json"});
    EXPECT_EQ(bytes_of(record_), "{\"k\":1}");
}

// An exception that is not a JSON error is treated as a programming mistake and reaches the caller
// unchanged. The record's folder is not even created, so the validator runs before the disk is
// touched.
TEST_F(JsonRecordsTest, ValidatorFailureInsideWritePassesUnchanged)
{
    const records::Validator broken = [](const Json&) -> bool { throw std::runtime_error("validator bug"); };
    EXPECT_THROW(records::write_record(record_, Json{{"k", 1}}, broken), std::runtime_error);
    EXPECT_FALSE(fs::exists(record_.parent_path()));
}

// A lost mirror does not undo the save: the call returns normally with one message, and the record
// holds the new value. The temporary file of the failed rename must be gone too.
TEST_F(JsonRecordsTest, FailedMirrorIsReportedAndTheRecordStillWritten)
{
    fs::create_directories(mirror_); // a folder where the mirror belongs: its rename fails
    const std::vector<std::string> failures = records::write_record(record_, Json{{"k", 1}});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures[0].empty());
    EXPECT_EQ(bytes_of(record_), "{\"k\":1}");
    for (const std::string& name : names())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(JsonRecordsTest, FailedRecordWriteRaisesAndKeepsTheOldFiles)
{
    records::write_record(record_, Json{{"k", 1}});
    // The file has to go first, because a folder cannot be created under its name while it exists.
    fs::remove(record_);
    fs::create_directories(record_ / "blocker"); // a non-empty folder cannot be renamed over
    EXPECT_THROW(records::write_record(record_, Json{{"k", 2}}), kelvarn::FileError);
    // The mirror still holds the old value, so it is refreshed only after the record has been
    // replaced. In the other order this failure would leave a mirror that is newer than any
    // record.
    EXPECT_EQ(bytes_of(mirror_), "{\"k\":1}");
    for (const std::string& name : names())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(JsonRecordsTest, ACutShortWriteNamesTheFileItWasFor)
{
    if (!kelvarn::testing::FileSizeLimit::supported)
        GTEST_SKIP() << kelvarn::testing::kNoFileSizeLimit;
    // Against the limit of 64 bytes below, the small record takes 7 bytes and the large one 208,
    // so only files holding the large one are cut short.
    const Json small{{"k", 1}};
    const Json large{{"k", std::string(200, 'x')}};
    struct Case
    {
        const char* what;
        const Json* stored; // the record before the write, if any
        const Json* next;
        fs::path named; // the file the error names
        bool thrown;    // the record itself failed (else a backup step did)
    };
    // In the first case the new record itself is too long. In the second the new record and its
    // mirror fit, but saving the old large one as the previous version does not, so only a backup
    // step fails.
    const std::vector<Case> cases = {
        {"the record", nullptr, &large, record_, true},
        {"the previous version", &large, &small, previous_, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(record_.parent_path());
        // The starting record is written before the limit applies, as it may be the large one.
        if (c.stored)
            records::write_record(record_, *c.stored);
        // The message must name the final path and not the temporary file that was actually being
        // written.
        const std::string expected = kelvarn::native_file::os_error(EFBIG, c.named).what();
        std::string error;
        std::vector<std::string> failures;
        {
            // The block ends the limit before the checks run, so that it holds for the tested
            // write alone.
            const kelvarn::testing::FileSizeLimit limit(64);
            ASSERT_TRUE(limit.applied());
            try {
                failures = records::write_record(record_, *c.next);
            } catch (const kelvarn::FileError& e) {
                error = e.what();
            }
        }
        if (c.thrown) {
            EXPECT_EQ(error, expected);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(failures, std::vector<std::string>{expected});
        }
        for (const std::string& name : names())
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// Existence says nothing about validity: a damaged .bak2 is enough. A folder under the record's
// name does not count.
TEST_F(JsonRecordsTest, RecordExistsLooksAtAnyOfTheThreeFiles)
{
    EXPECT_FALSE(records::record_exists(record_));
    put(previous_, "damaged");
    EXPECT_TRUE(records::record_exists(record_));
    fs::remove(previous_);
    fs::create_directories(record_); // a folder is not a record file
    EXPECT_FALSE(records::record_exists(record_));
}

// A writer that keeps only the digest of what it stored: the mirror becomes the previous version by a
// rename while it is known to hold the stored bytes, and the record is read back when it is not.
TEST_F(JsonRecordsTest, AKnownStoredRecordBecomesThePreviousVersionThroughItsMirror)
{
    // This object lives on from write to write. It starts out knowing nothing, and each successful
    // write updates it for the next.
    records::StoredRecord stored;
    // Counts the bytes actually written, which shows whether a backup was copied or merely
    // renamed. It adds up over calls, hence the reset before the second write.
    std::uint64_t written = 0;
    const auto write = [&](const std::string& bytes) {
        return records::write_record_bytes(record_, bytes, stored, {}, &written);
    };
    // The texts differ in length as well as content, so the sizes checked below cannot agree by
    // chance.
    const std::string a = R"({"k":1})", b = R"({"k":22})", d = R"({"k":4444})", e = R"({"k":55555})";

    EXPECT_TRUE(write(a).empty());
    EXPECT_EQ(names(), (std::set<std::string>{"record.json", "record.json.bak"}));
    EXPECT_TRUE(stored.mirrored);
    EXPECT_EQ(stored.size, a.size());

    written = 0;
    EXPECT_TRUE(write(b).empty());
    EXPECT_EQ(bytes_of(previous_), a);
    EXPECT_EQ(bytes_of(record_), b);
    EXPECT_EQ(bytes_of(mirror_), b);
    EXPECT_EQ(written, 2 * b.size()); // the previous version moved, it was not written

    write(b); // unchanged: the previous version stays
    EXPECT_EQ(bytes_of(previous_), a);

    // The known digest no longer fits the mirror. A blind rename would store this foreign text as
    // the previous version.
    put(mirror_, R"({"other":1})"); // the mirror was changed by someone else
    write(d);
    EXPECT_EQ(bytes_of(previous_), b); // read back from the record instead

    fs::remove(mirror_);
    fs::create_directories(mirror_); // the mirror cannot be written
    // The single failure is the mirror. The record itself is stored, so "mirrored" turns false and
    // the next write knows that it cannot use the rename.
    EXPECT_EQ(write(e).size(), 1u);
    EXPECT_FALSE(stored.mirrored);
    EXPECT_EQ(bytes_of(previous_), d);
    fs::remove(mirror_);
    write(a);
    EXPECT_EQ(bytes_of(previous_), e); // read back: the mirror did not hold the stored bytes
    EXPECT_EQ(bytes_of(mirror_), a);

    // A record that could not be written leaves what is known of the stored one.
    const std::string digest = stored.digest;
    fs::remove(record_);
    fs::create_directories(record_ / "blocker");
    EXPECT_THROW(write(b), kelvarn::FileError);
    EXPECT_EQ(stored.digest, digest);
    // The previous version is moved into place before the record is replaced, so after this
    // failure the last good text, a, is found in .bak2.
    EXPECT_EQ(bytes_of(previous_), a);
    for (const std::string& name : names())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// A long record is handed over in its pieces: a piece longer than the write buffer and many short ones.
TEST_F(JsonRecordsTest, ARecordInPartsIsStoredAsItsJoinedBytes)
{
    // The 300000 characters form one piece, and the loop adds 2000 short ones, so both ways of
    // filling a buffer are used.
    std::vector<std::string> texts = {"{", R"("long":")", std::string(300000, 'x'), "\""};
    for (int i = 0; i < 2000; ++i)
        texts.push_back(",\"k" + std::to_string(i) + "\":" + std::to_string(i));
    texts.push_back("}");
    // The views point into the strings above, so "texts" must not be changed from here on.
    const std::vector<std::string_view> parts(texts.begin(), texts.end());
    std::string joined;
    for (const std::string& text : texts)
        joined += text;

    records::StoredRecord stored;
    std::uint64_t written = 0;
    EXPECT_TRUE(records::write_record_bytes(record_, parts, stored, {}, &written).empty());
    EXPECT_EQ(bytes_of(record_), joined);
    EXPECT_EQ(bytes_of(mirror_), joined);
    // The record and its mirror are each written in full, hence twice the joined length.
    EXPECT_EQ(written, 2 * joined.size());
    EXPECT_EQ(stored.size, joined.size());
    // The digest covers the joined text, so it does not depend on where the pieces were cut.
    EXPECT_EQ(stored.digest, kelvarn::digest::sha256_hex(joined));

    // A writer that knows nothing reads the record back: the same bytes make no previous version,
    // others make the stored ones the previous version.
    records::StoredRecord unknown;
    records::write_record_bytes(record_, parts, unknown);
    EXPECT_EQ(names(), (std::set<std::string>{"record.json", "record.json.bak"}));
    // This text is split inside a key-value pair: pieces need not be valid JSON by themselves.
    const std::string_view other[] = {R"({"k":)", "1}"};
    records::StoredRecord again;
    records::write_record_bytes(record_, other, again);
    EXPECT_EQ(bytes_of(previous_), joined);
    EXPECT_EQ(bytes_of(record_), R"({"k":1})");
}

// The helper replaces one file and makes no backups. The second text is longer and stands alone
// afterwards, so nothing is appended.
TEST_F(JsonRecordsTest, AtomicBytesLeavesNoTemporaryFile)
{
    records::_atomic_bytes(record_, "abc");
    records::_atomic_bytes(record_, "defg");
    EXPECT_EQ(bytes_of(record_), "defg");
    EXPECT_EQ(names(), std::set<std::string>{"record.json"});
}

// A write of the record, and of its mirror, takes away what killed writes of that same file left, past
// the grace in which another instance may be writing one; every other file stays.
TEST_F(JsonRecordsTest, AWriteRemovesTheLeftoversOfKilledWritesOfItsOwnFiles)
{
    // One file lying in the folder before the write: whether it is made to look old, and whether
    // the write should remove it.
    struct Case
    {
        const char* name;
        bool aged;
        bool removed;
    };
    // To be removed, a name must consist of the record's or mirror's full name, one of the two
    // known separators, exactly eight lower-case letters or digits, and ".tmp". The near misses
    // have capitals, seven characters, a different separator or another file's name.
    const std::vector<Case> cases = {
        {"record.json.kelvarn-k3x90zqa.tmp", true, true},
        {"record.json.bak.kelvarn-00000000.tmp", true, true}, // the mirror's, which is written too
        {"record.json-k3x9_0zq.tmp", true, true},             // older versions': a record's name is the program's
        {"record.json.bak-00000000.tmp", true, true},
        {"record.json.kelvarn-y0un9000.tmp", false, false}, // another instance may be writing it
        {"record.json-y0un9000.tmp", false, false},
        {"record.json.bak2.kelvarn-k3x9a0zq.tmp", true, false}, // the older copy is not written here
        {"record.json.bak2-k3x9a0zq.tmp", true, false},
        {"record.json.k3x9a0zq.tmp", true, false}, // the atomic file helper's older naming
        {"record.json-K3X9A0ZQ.tmp", true, false},
        {"record.json-k3x9a0z.tmp", true, false},
        {"other.json-k3x9a0zq.tmp", true, false},
        {"other.json.kelvarn-k3x9a0zq.tmp", true, false},
    };
    for (const Case& c : cases) {
        put(record_.parent_path() / c.name, "left");
        // Two hours puts a file well past the grace period. The others keep their fresh time and
        // stand for writes still under way.
        if (c.aged)
            fs::last_write_time(record_.parent_path() / c.name,
                                fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    // As no record exists yet, this write stores only the record and its mirror. That is why
    // leftovers of .bak2 stay, however old they are.
    records::write_record(record_, Json{{"k", 1}});
    const std::set<std::string> left = names();
    for (const Case& c : cases)
        EXPECT_EQ(!left.contains(c.name), c.removed) << c.name;
    EXPECT_TRUE(left.contains("record.json"));
    EXPECT_TRUE(left.contains("record.json.bak"));
}

} // namespace
