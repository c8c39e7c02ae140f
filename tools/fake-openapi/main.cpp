// fake-openapi [--port N] [--key KEY] [--kind KIND] FIXTURE_DIR: serves a fixture folder as the Open API
// on 127.0.0.1 until SIGINT or SIGTERM (on Windows: Ctrl+C, Ctrl+Break or the console closing), for
// local runs against loopback. KIND plays a misbehaving server from the start (support/server_kinds.h):
// storm, limit50, gone90, gone, proxy_page or key_refused.

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <pthread.h>
#endif

#include "kelvarn/base/event.h"
#include "kelvarn/base/path_text.h"
#include "support/fake_openapi_server.h"
#include "support/server_kinds.h"

namespace {

constexpr const char* kUsage = "사용법: fake-openapi [--port N] [--key KEY] [--kind KIND] FIXTURE_DIR";

int fail(const std::string& message)
{
    std::cerr << "fake-openapi: " << message << '\n' << kUsage << std::endl;
    return 2;
}

#ifdef _WIN32
// The arguments as UTF-8: argv holds them in the ANSI code page, where a Korean folder name is lost.
std::vector<std::string> arguments(int, char**)
{
    std::vector<std::string> list;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i)
        list.push_back(kelvarn::path_text::to_utf8(std::filesystem::path(wide[i])));
    LocalFree(wide);
    return list;
}

kelvarn::Event g_stop;

BOOL WINAPI on_console_event(DWORD)
{
    g_stop.set();
    return TRUE;
}
#else
std::vector<std::string> arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}
#endif

std::optional<int> parse_port(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int port = std::stoi(text);
    if (port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8); // the messages are Korean UTF-8
#endif
    const std::vector<std::string> args = arguments(argc, argv);
    int port = 0;
    std::string key;
    std::optional<kelvarn::testing::server_kinds::Kind> kind;
    std::optional<std::filesystem::path> dir;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--port" || arg == "--key" || arg == "--kind") {
            if (i + 1 >= args.size())
                return fail(arg + " 뒤에 값이 없습니다.");
            std::string value = args[++i];
            if (arg == "--key") {
                key = value;
                continue;
            }
            if (arg == "--kind") {
                kind = kelvarn::testing::server_kinds::kind_named(value);
                // A trickle slows the answers a handler gives; the fixture folder's are sent whole.
                if (!kind || *kind == kelvarn::testing::server_kinds::Kind::trickle)
                    return fail("알 수 없는 서버 종류입니다: " + value);
                continue;
            }
            auto parsed = parse_port(value);
            if (!parsed)
                return fail("포트 번호가 잘못되었습니다: " + value);
            port = *parsed;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage << std::endl;
            return 0;
        } else if (arg.starts_with("-") || dir) {
            return fail("알 수 없는 인자입니다: " + arg);
        } else {
            dir = kelvarn::path_text::from_utf8(arg);
        }
    }
    if (!dir)
        return fail("픽스처 폴더를 지정하세요.");
    std::error_code error;
    if (!std::filesystem::is_directory(*dir, error))
        return fail("픽스처 폴더가 없습니다: " + kelvarn::path_text::to_utf8(*dir));

#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    // A shell starts background jobs with SIGINT ignored, and an ignored signal never reaches sigwait.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Blocked before the server starts its threads, so that only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
#endif

    try {
        kelvarn::testing::FakeOpenApiServer server(std::filesystem::absolute(*dir), port);
        server.set_api_key(key);
        std::optional<kelvarn::testing::server_kinds::Player> player;
        if (kind)
            player.emplace(server, *kind);
        std::cout << "listening on " << server.server_url() << std::endl;
#ifdef _WIN32
        g_stop.wait();
#else
        int received = 0;
        sigwait(&stop_signals, &received);
#endif
    } catch (const std::exception& e) {
        std::cerr << "fake-openapi: 서버를 시작하지 못했습니다: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
