// Starts the project's HTTP test server (tests/servers/http_server.py) on a loopback port for the
// length of a test, with rules that tell it how to misbehave per path.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace testing_support {

class TestServer {
  public:
    // Serves the files under `folder`; its rules and request log live beside them.
    explicit TestServer(const std::string &folder)
        : folder_(folder), rules_(folder + "/../server-rules.json"),
          log_(folder + "/../server-requests.log") {
        SetRules("{}");
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        std::string script = std::string(SOURCE_DIR) + "/tests/servers/http_server.py";
        std::vector<std::string> words = {"python3", script,    "--root",
                                          folder_,   "--rules", rules_,
                                          "--log",   log_,      "--stop-on-stdin-close"};
        std::vector<char *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        stdin_ = to_child[1];
        FILE *out = fdopen(from_child[0], "r");
        if (out == nullptr || std::fscanf(out, "port %d", &port_) != 1)
            std::abort();
        std::fclose(out);
    }
    ~TestServer() {
        close(stdin_);
        int status = 0;
        // It stops when its input closes; a stalled answer may hold it a moment longer.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_)
                return;
            usleep(20000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    int port() const { return port_; }
    std::string Url(const std::string &path, const std::string &host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(port_) + path;
    }
    // JSON: {"/path": {"status": 404}, ...}; read again by the server on the next request.
    void SetRules(const std::string &json) {
        std::string temporary = rules_ + ".new";
        {
            std::ofstream out(temporary);
            out << json;
        }
        std::rename(temporary.c_str(), rules_.c_str());
    }
    // Every request the server received, one JSON text each, oldest first.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void ClearRequests() const { std::ofstream truncate(log_, std::ios::trunc); }

  private:
    std::string folder_, rules_, log_;
    pid_t pid_ = 0;
    int port_ = 0;
    int stdin_ = -1;
};

} // namespace testing_support
