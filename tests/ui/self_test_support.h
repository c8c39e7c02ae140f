#pragma once
// A temporary install folder of the built program (a copy of the executable with assets/, the
// package folder and data/ holding a small outfit catalog and services.json pointed at a loopback fake
// Open API server), isolated settings folders, and child runs of the program under a virtual X server.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include "kelvarn/base/json.h"
#include "support/fake_openapi_server.h"

extern char** environ;

namespace kelvarn::test::self_test {

namespace fs = std::filesystem;

inline constexpr const char* kTestKey = "test_self_test_key_0123456789";

inline fs::path make_temp_dir(const char* prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return fs::canonical(pattern);
}

inline std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// gzip of `text` (one member).
inline std::string gzip(const std::string& text)
{
    z_stream stream = {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, uLong(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

// The built program: build/bin/Kelvarn beside this test's build/tests/ folder, or KELVARN_BIN.
inline fs::path built_program()
{
    if (const char* given = std::getenv("KELVARN_BIN"); given != nullptr && *given != '\0')
        return fs::path(given);
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "Kelvarn";
}

// Four "설아" hairs (three when asked), "메르헨 프린스" in a set, and a few other items.
inline Json coordi_catalog(int seolah_hairs = 4)
{
    const char* colours[] = {"검은색", "빨간색", "파란색", "갈색"};
    Json items = Json::array();
    for (int i = 0; i < seolah_hairs; ++i)
        items.push_back({{"id", 40000 + i}, {"name", std::string(colours[i]) + " 설아 헤어"}, {"part", "헤어"}});
    items.push_back({{"id", 50000}, {"name", "검은색 토벤 머리"}, {"part", "헤어"}});
    items.push_back({{"id", 20000}, {"name", "또렷한 얼굴"}, {"part", "성형"}});
    items.push_back({{"id", 1050001}, {"name", "메르헨 프린스"}, {"part", "한벌옷"}});
    items.push_back({{"id", 1003001}, {"name", "메르헨 왕관"}, {"part", "모자"}});
    items.push_back({{"id", 1072001}, {"name", "메르헨 구두"}, {"part", "신발"}});
    return {{"region", "KMS"}, {"version", "1"}, {"items", items}};
}

inline Json coordi_sets()
{
    Json set = {{"name", "메르헨 프린스 세트"},
                {"items", Json::array({Json{{"name", "메르헨 프린스"}, {"id", 1050001}, {"part", "한벌옷"}},
                                       Json{{"name", "메르헨 왕관"}, {"id", 1003001}, {"part", "모자"}},
                                       Json{{"name", "메르헨 구두"}, {"id", 1072001}, {"part", "신발"}}})}};
    return {{"sets", Json::array({set})}};
}

struct ChildRun
{
    int status = -1; // the exit status, or -1 when the child did not exit normally
    std::string stderr_text;
    std::string report_text; // empty when there is no report
    Json report;             // null when there is no report
    fs::path out;

    std::vector<std::string> keys() const
    {
        std::vector<std::string> names;
        if (report.is_object())
            for (const auto& [name, value] : report.items())
                names.push_back(name);
        return names;
    }
};

class Install
{
public:
    explicit Install(const Json& catalog = coordi_catalog(), const Json& sets = coordi_sets())
        : temp_(make_temp_dir("kelvarn-self-test"))
    {
        server_ = std::make_unique<testing::FakeOpenApiServer>();
        server_->set_api_key(kTestKey);
        root_ = temp_ / "install";
        const fs::path built = built_program();
        if (!fs::exists(built))
            throw std::runtime_error("the program is not built: " + built.string());
        const fs::path staged = built.parent_path();
        fs::create_directories(root_ / "data");
        fs::copy_file(built, root_ / "Kelvarn");
        for (const char* folder : {"assets", "kelvarn"})
            if (fs::exists(staged / folder))
                fs::copy(staged / folder, root_ / folder, fs::copy_options::recursive);
        // The shipped engine data, but the outfit files and service addresses are the test's own.
        for (const auto& entry : fs::directory_iterator(staged / "data")) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("coordi_") && name != "services.json")
                fs::copy_file(entry.path(), root_ / "data" / name);
        }
        write_file(root_ / "data" / "coordi_catalog.json", json::dumps_indent2(catalog));
        write_file(root_ / "data" / "coordi_sets.json", json::dumps_indent2(sets));
        Json services = {{"openapi_base_url", server_->base_url()}, {"image_root_url", server_->static_base_url()}};
        write_file(root_ / "data" / "services.json", json::dumps_indent2(services));
        for (const char* folder : {"home", "home/.config", "config"})
            fs::create_directories(temp_ / folder);
    }
    ~Install()
    {
        server_.reset();
        std::error_code ignored;
        fs::remove_all(temp_, ignored);
    }
    Install(const Install&) = delete;
    Install& operator=(const Install&) = delete;

    const fs::path& temp() const { return temp_; }
    const fs::path& root() const { return root_; }
    testing::FakeOpenApiServer& server() { return *server_; }

    // The isolated environment of a child: no KELVARN_QA_ variable unless `extra` sets one.
    std::vector<std::string> environment(const std::map<std::string, std::string>& extra) const
    {
        std::map<std::string, std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const std::size_t eq = text.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string name = text.substr(0, eq);
            if (name.starts_with("KELVARN_") || name.starts_with("QT_") || name == "DISPLAY" || name == "XAUTHORITY")
                continue;
            env[name] = text.substr(eq + 1);
        }
        env["HOME"] = (temp_ / "home").string();
        env["XDG_CONFIG_HOME"] = (temp_ / "home" / ".config").string();
        env["KELVARN_CONFIG_DIR"] = (temp_ / "config").string();
        env["KELVARN_NEXON_API_KEY"] = kTestKey;
        env["QT_QPA_PLATFORM"] = "xcb";
        env["LC_ALL"] = "C.UTF-8";
        for (const auto& [name, value] : extra)
            env[name] = value;
        std::vector<std::string> list;
        for (const auto& [name, value] : env)
            list.push_back(name + "=" + value);
        return list;
    }

    // Starts `arguments` (after the virtual X server's wrapper) in the temporary folder.
    pid_t start_child(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& extra) const
    {
        std::vector<std::string> argv = {"timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env = environment(extra);
        std::vector<char*> argp, envp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const fs::path errors = temp_ / "stderr.txt";
        const pid_t child = ::fork();
        if (child < 0)
            throw std::runtime_error("fork failed");
        if (child == 0) {
            if (::chdir(temp_.c_str()) != 0)
                ::_exit(126);
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 2);
                ::close(fd);
            }
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                ::dup2(quiet, 1);
            ::execvpe(argp[0], argp.data(), envp.data());
            ::_exit(127);
        }
        return child;
    }

    // Waits for a started child; its exit status, or -1 when it did not exit normally.
    int wait_child(pid_t child, std::string* stderr_text) const
    {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (stderr_text != nullptr)
            *stderr_text = read_file(temp_ / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The running copy of the program (below the wrappers), or 0 when none runs.
    pid_t running_program() const
    {
        const fs::path program = root_ / "Kelvarn";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code link_ec;
            if (fs::read_symlink(entry.path() / "exe", link_ec) == program)
                return pid_t(std::stol(name));
        }
        return 0;
    }

    // "Kelvarn --self-test <out>"; `out` relative to the temporary folder.
    ChildRun self_test(const std::map<std::string, std::string>& extra = {}, const std::string& out = "out") const
    {
        ChildRun result;
        result.out = temp_ / out;
        result.status = wait_child(start_self_test(extra, out), &result.stderr_text);
        read_report(result);
        return result;
    }

    pid_t start_self_test(const std::map<std::string, std::string>& extra = {}, const std::string& out = "out") const
    {
        return start_child({(root_ / "Kelvarn").string(), "--self-test", out}, extra);
    }

    static void read_report(ChildRun& result)
    {
        const fs::path report = result.out / "report.json";
        if (fs::is_regular_file(report)) {
            result.report_text = read_file(report);
            result.report = json::loads_strict(result.report_text);
        }
    }

private:
    fs::path temp_;
    fs::path root_;
    std::unique_ptr<testing::FakeOpenApiServer> server_;
};

} // namespace kelvarn::test::self_test
