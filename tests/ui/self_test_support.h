#pragma once
// A temporary install folder of the built program (a copy of the executable with assets/, the
// package folder and data/ holding a small outfit catalog and services.json pointed at a loopback fake
// Open API server), isolated settings folders, and child runs of the program under a virtual X server
// (on Windows: on the tests' own Qt platform, offscreen with a 1920 x 1080 screen under ctest).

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

#ifdef _WIN32
#include <QProcess>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <zlib.h>

#include "kelvarn/base/json.h"
#include "kelvarn/base/path_text.h"
#include "support/fake_openapi_server.h"
#include "support/host.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace kelvarn::test::self_test {

namespace fs = std::filesystem;

inline constexpr const char* kTestKey = "test_self_test_key_0123456789";

inline fs::path make_temp_dir(const char* prefix)
{
    return fs::canonical(kelvarn::testing::make_temp_dir(prefix));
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

// The built program: build/bin/Kelvarn (Kelvarn.exe) beside this test's build/tests/ folder, or KELVARN_BIN.
inline fs::path built_program()
{
    if (const auto given = kelvarn::testing::get_env("KELVARN_BIN"); given && !given->empty())
        return kelvarn::path_text::from_utf8(*given);
    const fs::path self = kelvarn::testing::this_program();
    return self.parent_path().parent_path() / "bin" / ("Kelvarn" + self.extension().string());
}

// This process's environment, by name.
inline std::map<std::string, std::string> current_environment()
{
    std::map<std::string, std::string> env;
#ifdef _WIN32
    for (const QString& entry : QProcessEnvironment::systemEnvironment().toStringList()) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='), 1); // "=C:=C:\\" names start with '='
        if (eq > 0)
            env[entry.left(eq).toStdString()] = entry.mid(eq + 1).toStdString();
    }
#else
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos)
            env[text.substr(0, eq)] = text.substr(eq + 1);
    }
#endif
    return env;
}

#ifdef _WIN32
// The Qt platform of a child run on Windows, into `env`: the tests' own, where an offscreen one gets the
// screen of the virtual X server the Linux runs use (1920 x 1080), described in a file in `folder`, the
// child's working folder (Qt splits the platform text at ':', so no drive letter can be in it), and
// the system's fonts (the offscreen platform reads a font folder).
inline void set_child_platform(std::map<std::string, std::string>& env, const fs::path& folder)
{
    const std::string platform = kelvarn::testing::get_env("QT_QPA_PLATFORM").value_or("");
    if (!platform.empty() && !platform.starts_with("offscreen")) {
        env["QT_QPA_PLATFORM"] = platform;
        return;
    }
    std::ofstream(folder / "screen.json") << R"({"screens":[{"name":"Screen","x":0,"y":0,"width":1920,)"
                                             R"("height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
    env["QT_QPA_PLATFORM"] = "offscreen:configfile=screen.json";
    env["QT_QPA_FONTDIR"] = kelvarn::testing::get_env("QT_QPA_FONTDIR")
                                .value_or(kelvarn::testing::get_env("WINDIR").value_or("C:\\Windows") + "\\Fonts");
}

inline QProcessEnvironment process_environment(const std::map<std::string, std::string>& env)
{
    QProcessEnvironment result;
    for (const auto& [name, value] : env)
        result.insert(QString::fromStdString(name), QString::fromStdString(value));
    return result;
}

// A started child run of the program.
using ChildProcess = std::shared_ptr<QProcess>;
#else
using ChildProcess = pid_t;
#endif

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
        program_ = root_ / built.filename();
        fs::copy_file(built, program_);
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
    // The copy of the program in the install folder.
    const fs::path& program() const { return program_; }
    testing::FakeOpenApiServer& server() { return *server_; }

    // The isolated environment of a child: no KELVARN_QA_ variable unless `extra` sets one.
    std::map<std::string, std::string> environment(const std::map<std::string, std::string>& extra) const
    {
        std::map<std::string, std::string> env;
        for (const auto& [name, value] : current_environment()) {
            if (name.starts_with("KELVARN_") || name.starts_with("QT_") || name == "DISPLAY" || name == "XAUTHORITY")
                continue;
            env[name] = value;
        }
        const std::string home = path_text::to_utf8(temp_ / "home");
        env["HOME"] = home;
        env["XDG_CONFIG_HOME"] = path_text::to_utf8(temp_ / "home" / ".config");
        env["KELVARN_CONFIG_DIR"] = path_text::to_utf8(temp_ / "config");
        env["KELVARN_NEXON_API_KEY"] = kTestKey;
        env["LC_ALL"] = "C.UTF-8";
#ifdef _WIN32
        env["USERPROFILE"] = home;
        env["LOCALAPPDATA"] = path_text::to_utf8(temp_ / "home" / "AppData" / "Local");
        env["APPDATA"] = path_text::to_utf8(temp_ / "home" / "AppData" / "Roaming");
        set_child_platform(env, temp_);
        // The build's Qt plugins are found through this variable (wine-run.sh sets it).
        if (const auto plugins = kelvarn::testing::get_env("QT_PLUGIN_PATH"))
            env["QT_PLUGIN_PATH"] = *plugins;
#else
        env["QT_QPA_PLATFORM"] = "xcb";
#endif
        for (const auto& [name, value] : extra)
            env[name] = value;
        return env;
    }

#ifdef _WIN32
    // Starts `arguments` in the temporary folder, with standard error into stderr.txt there.
    ChildProcess start_child(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& extra) const
    {
        auto child = std::make_shared<QProcess>();
        child->setWorkingDirectory(QString::fromStdWString(temp_.wstring()));
        child->setProcessEnvironment(process_environment(environment(extra)));
        child->setStandardOutputFile(QProcess::nullDevice());
        child->setStandardErrorFile(QString::fromStdWString((temp_ / "stderr.txt").wstring()));
        QStringList rest;
        for (std::size_t i = 1; i < arguments.size(); ++i)
            rest << QString::fromStdString(arguments[i]);
        child->start(QString::fromStdString(arguments.at(0)), rest);
        if (!child->waitForStarted(30'000))
            throw std::runtime_error("the program did not start: " + arguments.at(0));
        return child;
    }

    // Waits for a started child (120 s at most, as the Linux runs' timeout); its exit status, or -1
    // when it did not exit normally.
    int wait_child(const ChildProcess& child, std::string* stderr_text) const
    {
        if (!child->waitForFinished(120'000)) {
            child->kill();
            child->waitForFinished(10'000);
        }
        if (stderr_text != nullptr)
            *stderr_text = read_file(temp_ / "stderr.txt");
        return child->exitStatus() == QProcess::NormalExit ? child->exitCode() : -1;
    }
#else

    // Starts `arguments` (after the virtual X server's wrapper) in the temporary folder.
    pid_t start_child(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& extra) const
    {
        std::vector<std::string> argv = {"timeout", "120"};
        const std::vector<std::string> xvfb = kelvarn::testing::xvfb_run_command("1920x1080x24");
        argv.insert(argv.end(), xvfb.begin(), xvfb.end());
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env;
        for (const auto& [name, value] : environment(extra))
            env.push_back(name + "=" + value);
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
        const fs::path& program = program_;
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
#endif

    // "Kelvarn --self-test <out>"; `out` relative to the temporary folder.
    ChildRun self_test(const std::map<std::string, std::string>& extra = {}, const std::string& out = "out") const
    {
        ChildRun result;
        result.out = temp_ / out;
        result.status = wait_child(start_self_test(extra, out), &result.stderr_text);
        read_report(result);
        return result;
    }

    ChildProcess start_self_test(const std::map<std::string, std::string>& extra = {},
                                 const std::string& out = "out") const
    {
        return start_child({path_text::to_utf8(program_), "--self-test", out}, extra);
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
    fs::path program_;
    std::unique_ptr<testing::FakeOpenApiServer> server_;
};

} // namespace kelvarn::test::self_test
