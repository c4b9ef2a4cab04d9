// The print filter's messages passed on to a spooler's log, and the
// spooler's termination request noted for the job running in this process.
#include "jobdriver/filtermessages.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

volatile sig_atomic_t g_Terminated = 0;

void OnTermination(int)
{
    g_Terminated = 1;
}

}  // namespace

void WatchForTermination()
{
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool TerminationRequested()
{
    return g_Terminated != 0;
}

std::string CupsLogLine(const std::string& line)
{
    for (const char* prefix : {"ERROR:", "WARNING:", "INFO:", "DEBUG:"}) {
        if (line.starts_with(prefix))
            return line;
    }
    if (line.starts_with("Error:"))
        return "ERROR:" + line.substr(6);
    return "DEBUG: " + line;
}

bool ForEachPrinterMessage(const std::string& messagesPath, const std::function<void(const std::string&)>& take)
{
    FILE* file = std::fopen(messagesPath.c_str(), "re");
    if (file == nullptr)
        return false;
    std::string line;
    int c;
    auto flush = [&]() {
        if (!line.empty())
            take(line);
        line.clear();
    };
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n')
            flush();
        else
            line.push_back(static_cast<char>(c));
    }
    flush();
    (void)std::fclose(file);  // only read
    return true;
}

bool RelayPrinterMessages(const std::string& messagesPath)
{
    bool sawError = false;
    ForEachPrinterMessage(messagesPath, [&](const std::string& line) {
        std::string out = CupsLogLine(line);
        sawError = sawError || out.starts_with("ERROR:");
        out.push_back('\n');
        // The spooler's log is the last place to tell: a line it refuses is lost.
        (void)std::fputs(out.c_str(), stderr);
    });
    return sawError;
}
