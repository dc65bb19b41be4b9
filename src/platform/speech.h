// Speech output for self-voicing: the text is spoken by the desktop's speech program, run as a
// child process with the text as one argument (never through a shell). speech-dispatcher's
// "spd-say" is preferred, else "espeak-ng"; with neither there is no speech.
#pragma once

#include <sys/types.h>
#include <memory>
#include <string>
#include <vector>

namespace velt {

class SpeechOutput {
  public:
    virtual ~SpeechOutput() = default;
    // Says `utf8`, cutting off what is still being said. `japanese`: the text is Japanese and
    // a Japanese voice is taken where there is one.
    virtual void Say(const std::string& utf8, bool japanese) = 0;
    // Stops what is being said.
    virtual void Stop() = 0;
    // The program's name, for the log.
    virtual std::string name() const = 0;
};

// The first of "spd-say" and "espeak-ng" found in the folders of `searchPath` (a PATH value);
// null when neither is there.
std::unique_ptr<SpeechOutput> FindSpeechProgram(const std::string& searchPath);

// The argument vector a speech program is run with (for tests): `program` is "spd-say" or
// "espeak-ng" as found; `japaneseVoice` whether a Japanese voice is used.
std::vector<std::string> SpeechArguments(const std::string& program, const std::string& utf8,
                                         bool japaneseVoice);

// Whether the text holds kana or kanji.
bool LooksJapanese(const std::string& utf8);

}  // namespace velt
