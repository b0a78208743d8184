// A stand-in for an operator's alarm command, the same on both platforms:
//   echo NAME...       writes its standard input, then "NAME=value" for each variable named
//   exit N             ends with status N
//   flood BYTES        writes that many bytes
//   hang SECONDS       waits (its child too, with "hang SECONDS child": the command's process tree)
//   mark FILE          creates FILE (the proof that something ran)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const std::string mode = argv[1];
    if (mode == "echo") {
        const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        std::cout << input;
        for (int i = 2; i < argc; ++i) {
            const char* value = std::getenv(argv[i]);
            std::cout << argv[i] << "=" << (value ? value : "(unset)") << "\n";
        }
        return 0;
    }
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "flood" && argc > 2) {
        const std::string block(65536, 'x');
        for (long long left = std::atoll(argv[2]); left > 0; left -= static_cast<long long>(block.size()))
            std::fwrite(block.data(), 1, static_cast<std::size_t>(std::min<long long>(left, block.size())), stdout);
        return 0;
    }
    if (mode == "hang" && argc > 2) {
        if (argc > 3 && std::strcmp(argv[3], "child") == 0) {
#ifdef _WIN32
            std::string line = "\"" + std::string(argv[0]) + "\" hang " + argv[2];
            STARTUPINFOA startup = {};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION child = {};
            if (::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
                std::printf("child %lu\n", child.dwProcessId);
                ::CloseHandle(child.hThread);
                ::CloseHandle(child.hProcess);
            }
#else
            const pid_t child = ::fork();
            if (child == 0) {
                ::execl(argv[0], argv[0], "hang", argv[2], static_cast<char*>(nullptr));
                ::_exit(127);
            }
            std::printf("child %d\n", static_cast<int>(child));
#endif
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "mark" && argc > 2) {
        std::FILE* file = std::fopen(argv[2], "w");
        if (file)
            std::fclose(file);
        return file ? 0 : 1;
    }
    return 64;
}
