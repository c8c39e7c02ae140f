// fake-openapi [--port N] [--key KEY] FIXTURE_DIR: serves a fixture folder as the Open API on
// 127.0.0.1 until SIGINT or SIGTERM, for local runs against loopback.

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <pthread.h>

#include "support/fake_openapi_server.h"

namespace {

constexpr const char* kUsage = "사용법: fake-openapi [--port N] [--key KEY] FIXTURE_DIR";

int fail(const std::string& message)
{
    std::cerr << "fake-openapi: " << message << '\n' << kUsage << std::endl;
    return 2;
}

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
    int port = 0;
    std::string key;
    std::optional<std::filesystem::path> dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" || arg == "--key") {
            if (i + 1 >= argc)
                return fail(arg + " 뒤에 값이 없습니다.");
            std::string value = argv[++i];
            if (arg == "--key") {
                key = value;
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
            dir = arg;
        }
    }
    if (!dir)
        return fail("픽스처 폴더를 지정하세요.");
    std::error_code error;
    if (!std::filesystem::is_directory(*dir, error))
        return fail("픽스처 폴더가 없습니다: " + dir->string());

    // A shell starts background jobs with SIGINT ignored, and an ignored signal never reaches sigwait.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Blocked before the server starts its threads, so that only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        kelvarn::testing::FakeOpenApiServer server(std::filesystem::absolute(*dir), port);
        server.set_api_key(key);
        std::cout << "listening on " << server.server_url() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
    } catch (const std::exception& e) {
        std::cerr << "fake-openapi: 서버를 시작하지 못했습니다: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
