/*
 * Speaks text by running spd-say or espeak-ng, found by FindSpeechProgram in a PATH-style folder
 * list, as a child process with the text as one argument after "--". Each Say stops the previous
 * speech first: espeak-ng's child gets SIGTERM, while spd-say is told to cancel with "spd-say -C",
 * which is waited for. Every child is recorded, reaped without blocking on each Stop, and waited
 * for on destruction.
 */
#include "platform/speech.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

extern char** environ;

namespace velt {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSpeechDispatcher = "spd-say";
constexpr const char* kEspeak = "espeak-ng";

// Whether espeak-ng has its Japanese voice in one of the usual data folders.
bool EspeakHasJapanese() {
    // Each entry of /usr/lib is also tried as a parent of espeak-ng-data; if /usr/lib cannot be
    // listed, ec is set and only the two fixed roots are checked.
    std::vector<fs::path> roots = {"/usr/share/espeak-ng-data", "/usr/local/share/espeak-ng-data"};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib", ec))
        roots.push_back(entry.path() / "espeak-ng-data");
    for (const fs::path& root : roots)
        if (fs::exists(root / "lang" / "jpx" / "ja", ec)) return true;
    return false;
}

class ProgramSpeech : public SpeechOutput {
  public:
    ProgramSpeech(fs::path path, std::string program)
        : path_(std::move(path)), program_(std::move(program)) {
        // For spd-say the language flag is always passed, with no check for a voice; espeak-ng
        // gets "-v ja" only when the voice data was found.
        japaneseVoice_ = program_ == kSpeechDispatcher || EspeakHasJapanese();
    }
    ~ProgramSpeech() override {
        Stop();
        // Stop does not wait after SIGTERM, so every child still listed is waited for here,
        // blocking until each has ended.
        for (pid_t pid : children_) waitpid(pid, nullptr, 0);
    }

    void Say(const std::string& utf8, bool japanese) override {
        Stop();
        if (utf8.empty()) return;
        speaking_ = Spawn(SpeechArguments(program_, utf8, japanese && japaneseVoice_));
        said_ = speaking_ > 0;
    }

    void Stop() override {
        // Reaping first clears speaking_ if that child has already ended, so SIGTERM is not sent
        // to a pid that was already reaped.
        Reap();
        if (program_ == kSpeechDispatcher) {
            // speech-dispatcher speaks on after spd-say has ended: it is told to cancel, and the
            // cancel is waited for (a few milliseconds), so that it cannot overtake the next text.
            if (said_) {
                const pid_t cancel = Spawn({program_, "-C"});
                if (cancel > 0) {
                    waitpid(cancel, nullptr, 0);
                    // Spawn recorded the cancel child, and it has been waited for, so it is
                    // dropped from the list again.
                    children_.pop_back();
                }
            }
        } else if (speaking_ > 0) {
            kill(speaking_, SIGTERM);
        }
        speaking_ = -1;
        said_ = false;
    }

    std::string name() const override { return program_; }

  private:
    pid_t Spawn(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Its complaints (a machine without a sound device) would fill the game's log page by
        // page.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, path_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return -1;
        children_.push_back(pid);
        return pid;
    }

    // Collects the children that have ended.
    void Reap() {
        for (size_t i = 0; i < children_.size();) {
            // waitpid returns 0 while a child still runs; a pid or -1 (ended, or no longer ours)
            // drops it from the list.
            if (waitpid(children_[i], nullptr, WNOHANG) != 0) {
                if (children_[i] == speaking_) speaking_ = -1;
                children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }

    fs::path path_;
    std::string program_;
    bool japaneseVoice_ = false;
    pid_t speaking_ = -1;
    bool said_ = false;  // something was handed to the speech program since the last stop
    // Each spawned child not yet reaped.
    std::vector<pid_t> children_;
};

}  // namespace

// Example: ("espeak-ng", text, true) gives {"espeak-ng", "-v", "ja", "--", text}; spd-say gets "-l
// ja" instead, and with japaneseVoice false only the program, "--" and the text remain.
std::vector<std::string> SpeechArguments(const std::string& program, const std::string& utf8,
                                         bool japaneseVoice) {
    std::vector<std::string> args = {program};
    if (japaneseVoice) {
        args.push_back(program == kSpeechDispatcher ? "-l" : "-v");
        args.push_back("ja");
    }
    // Whatever the text begins with, it is never read as an option.
    args.push_back("--");
    args.push_back(utf8);
    return args;
}

// Checks each three-byte UTF-8 sequence whose lead byte is E3-E9 (the only leads that reach either
// range) for a code point among kana 3040-30FF or CJK ideographs 4E00-9FFF. Example: E3 81 82
// gives (3 << 12) | (1 << 6) | 2 = 0x3042, which is kana.
bool LooksJapanese(const std::string& utf8) {
    for (size_t i = 0; i + 2 < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0xE3 || c > 0xE9) continue;
        const uint32_t cp = (c & 0x0Fu) << 12 |
                            (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                            (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
        if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x4E00 && cp <= 0x9FFF)) return true;
    }
    return false;
}

std::unique_ptr<SpeechOutput> FindSpeechProgram(const std::string& searchPath) {
    // The program loop is outside the folder loop, so spd-say in any folder wins over espeak-ng in
    // an earlier one.
    for (const char* program : {kSpeechDispatcher, kEspeak}) {
        size_t from = 0;
        // `<=` lets the piece after a trailing ':' be visited; "/usr/bin::bin" gives "/usr/bin",
        // an empty piece and "bin", and only the first is searched.
        while (from <= searchPath.size()) {
            size_t end = searchPath.find(':', from);
            if (end == std::string::npos) end = searchPath.size();
            const std::string folder = searchPath.substr(from, end - from);
            from = end + 1;
            if (folder.empty() || folder[0] != '/') continue;  // only absolute folders
            const fs::path candidate = fs::path(folder) / program;
            if (access(candidate.c_str(), X_OK) == 0)
                return std::make_unique<ProgramSpeech>(candidate, program);
        }
    }
    return nullptr;
}

}  // namespace velt
