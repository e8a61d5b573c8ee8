#pragma once
// The terminal's answers to the start's question, taken off its input before any key is decoded:
// their forms, the question's state and bounds, what they say, and the bytes held while an answer
// cannot yet be told from a key. Pure: bytes in with the time they came, keys and facts out.
#include <cstdint>
#include <span>
#include <string_view>

// XTVERSION; a 24-bit background set and read back (DECRQSS of SGR: whether the colour is kept
// as it was given), the colours then reset; the secondary device attributes; then the primary
// ones, which every terminal answers: their answer marks the end of the answers.
constexpr std::string_view kTerminalQuestion = "\x1b[>0q\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[m\x1b[>c\x1b[c";
// No answer the program asks for is longer: one that is, is over, dropped, and the question closed.
constexpr int kLongestAnswer = 256;
// How long the question stays open where nothing answers it, from the question or from the latest
// byte of an answer; how long an answer may stall between two of its bytes; and how long a lone
// ESC (or ESC [, ESC P) typed while the question is open is held to be told from an answer.
constexpr int kQuestionOpenMs = 2000;
// The most an end (an exit, a signal, a stop) waits for the answers still to come, however they
// trickle: the shell gets its terminal back within it.
constexpr int kEndWaitMs = 1000;
// All the answers to one question together: past this, the question is closed.
constexpr int kMostAnswerBytes = 1024;
// Bytes that came after an answer are set apart from the key bytes before it by more than this:
// they are never one key (the longest escape wait ESCDELAY may set).
constexpr int kLongestEscapeDelayMs = 1000;

// What the answers said so far; `count` grows with each answer taken, so a change is seen.
struct AnswerFacts {
    char name[64] = {};        // XTVERSION's text ("kitty(0.26.5)"), cut at 63 bytes
    int nameLength = 0;        // 0: no name came
    int secondary = -1;        // the first parameter of the secondary device attributes; -1: none came
    // The 24-bit colour read back: 1 kept as given, 0 not (rounded to a palette, or dropped), 2 the
    // terminal cannot read it back (which says nothing); -1 no answer.
    int colourReadBack = -1;
    bool primaryCame = false;  // the primary device attributes: the end of the answers
    int count = 0;
};

// Nothing asked, nothing held, nothing said: the terminal's start.
void AnswersInit();
// The keyboard's escape wait: once the question is closed, a lone ESC (or ESC [, ESC P) is held no
// longer than this to be told from a late answer's start. 100 ms until told.
void AnswersSetEscapeDelay(int escapeDelayMs);
// The question was written at nowMs: its answers are looked for from now on.
void AnswersAsked(std::int64_t nowMs);
// Bytes that came at nowMs. The key bytes among them (with bytes held before that can now be told
// keys) go to keys and keyTimes, each with the time it came; at most bytes.size() + kLongestAnswer
// of them, and no more than capacity (where capacity is short, the rest is dropped). Returns how
// many. Answers go into the facts; what may yet be an answer is held.
int AnswersTake(std::span<const std::uint8_t> bytes, std::int64_t nowMs, std::uint8_t* keys, std::int64_t* keyTimes,
                int capacity);
// Held bytes whose time has come by nowMs: keys where they may be keys (a lone ESC), dropped where
// they came of an answer that stalled too long. The same output as AnswersTake; at most
// kLongestAnswer bytes.
int AnswersDecide(std::int64_t nowMs, std::uint8_t* keys, std::int64_t* keyTimes, int capacity);
// When held bytes are to be decided without more input; -1 where none are held.
std::int64_t AnswersDecideAtMs();
// Until when more of the answers are to be expected: the question's close, or the stall bound of
// an answer begun; 0 where none is.
std::int64_t AnswersAwaitedUntilMs();
bool AnswersQuestionOpen(std::int64_t nowMs);
const AnswerFacts& AnswersSaid();
