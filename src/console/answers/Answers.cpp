// The terminal's answers told from the keys, byte by byte, whatever the reads and the link cut them
// into. A form no key has (DCS > |, DCS 1 $ r, CSI ?, CSI >) is an answer; ESC, ESC [ and ESC P may
// begin a key as well as an answer, and are held until the next byte tells, or until their time
// is up: while the question is open, up to kQuestionOpenMs; after it, the escape wait.
#include "console/answers/Answers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "console/keys/Keys.h"

namespace {
// Where the held bytes stand.
enum class Form : std::uint8_t {
    kNone,           // nothing held
    kEscape,         // ESC: a key, or an answer's start
    kCsi,            // ESC [: a key's start, or an answer's
    kDcs,            // ESC P: Alt-P, or an answer's start
    kAttributes,     // ESC [ ? or ESC [ > and parameters: device attributes, up to their c
    kDcsIntroducer,  // ESC P and part of an introducer asked for: > |, 0 $ r, 1 $ r
    kDcsText,        // a DCS answer's text, up to ST (ESC \)
    kDcsEscape,      // an ESC in a DCS answer's text: ST's first byte, or something new
    // An answer that grew past kLongestAnswer: the rest of it is dropped as it comes, not held.
    kOverAttributes,  // device attributes' parameters, up to their c
    kOverText,        // DCS text, up to ST
    kOverEscape,      // an ESC in it
};

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

struct Question {
    bool asked = false;
    bool closed = false;  // by the primary attributes, an answer too long, or too many answer bytes
    std::int64_t askedMs = 0;
    std::int64_t latestAnswerMs = 0;  // when the latest byte of an answer came
    int answerBytes = 0;              // of all answers so far, against kMostAnswerBytes
};

// Bytes that may be, or are, the start of an answer, each with the time it came.
struct Held {
    std::uint8_t bytes[kLongestAnswer];
    std::int64_t arrived[kLongestAnswer];
    int count = 0;
    Form form = Form::kNone;
    std::int64_t overMs = 0;  // when the latest byte of an answer too long came
};

// Where one call's key bytes go.
struct Out {
    std::uint8_t* keys;
    std::int64_t* times;
    int capacity;
    int count;
};

struct Room {
    Question question;
    Held held;
    AnswerFacts facts;
    std::int64_t lastKeyMs = kNever;  // when the latest key byte handed on came (as handed on)
    bool apartNext = false;           // an answer was taken since: the next key byte is set apart
};

Room room;
int escapeDelayMs = 100;  // the keyboard's, kept apart from the room's state: it outlives a new start

bool MayBeKey(Form form) { return form == Form::kEscape || form == Form::kCsi || form == Form::kDcs; }
bool Over(Form form) { return form == Form::kOverAttributes || form == Form::kOverText || form == Form::kOverEscape; }

std::int64_t CloseAtMs() { return std::max(room.question.askedMs, room.question.latestAnswerMs) + kQuestionOpenMs; }

bool Live() { return room.question.asked && !room.question.closed; }

void Emit(Out& out, std::uint8_t byte, std::int64_t at) {
    if (room.apartNext) {
        if (room.lastKeyMs != kNever) at = std::max(at, room.lastKeyMs + kLongestEscapeDelayMs + 1);
        room.apartNext = false;
    }
    room.lastKeyMs = at;
    if (out.count >= out.capacity) return;  // the caller gave too little room: never written past it
    out.keys[out.count] = byte;
    out.times[out.count] = at;
    ++out.count;
}

void EmitAll(Out& out, const std::uint8_t* bytes, int length, std::int64_t at) {
    if (length <= 0) return;
    Emit(out, bytes[0], at);
    const int fits = std::min(length - 1, out.capacity - out.count);
    if (fits > 0) {
        std::memcpy(out.keys + out.count, bytes + 1, static_cast<std::size_t>(fits));
        std::fill_n(out.times + out.count, fits, at);
        out.count += fits;
    }
    if (length > 1) room.lastKeyMs = at;
}

// Held bytes that turned out keys: handed on with the times they came.
void Release(Out& out) {
    for (int i = 0; i < room.held.count; ++i) Emit(out, room.held.bytes[i], room.held.arrived[i]);
    room.held.count = 0;
    room.held.form = Form::kNone;
}

// Held bytes that came of an answer: gone, and what follows is no key with what came before.
void Drop() {
    room.held.count = 0;
    room.held.form = Form::kNone;
    room.apartNext = true;
}

void NoteAnswerBytes(int count, std::int64_t at) {
    Question& question = room.question;
    question.latestAnswerMs = std::max(question.latestAnswerMs, at);
    question.answerBytes += count;
    if (question.answerBytes > kMostAnswerBytes) question.closed = true;
}

// The rest of an answer too long dropped as it comes, in the form it had.
void DropTheRest(Form form, std::int64_t at) {
    Drop();
    room.held.form = form;
    room.held.overMs = at;
}

// One more byte held; an answer that would grow past kLongestAnswer is over, and so is the
// question: what is held of it goes, and the rest of it as it comes.
void Hold(std::uint8_t byte, std::int64_t at, Form form) {
    Held& held = room.held;
    if (held.count == kLongestAnswer) {
        room.question.closed = true;
        DropTheRest(form == Form::kAttributes  ? Form::kOverAttributes
                    : form == Form::kDcsEscape ? Form::kOverEscape
                                               : Form::kOverText,
                    at);
        return;
    }
    held.bytes[held.count] = byte;
    held.arrived[held.count] = at;
    ++held.count;
    held.form = form;
    if (!MayBeKey(form)) NoteAnswerBytes(1, at);
}

// The first parameter of CSI > p ; ... c.
int FirstParameter(const Held& held) {
    int value = 0;
    for (int i = 3; i < held.count && held.bytes[i] >= '0' && held.bytes[i] <= '9'; ++i)
        value = std::min(value * 10 + (held.bytes[i] - '0'), 99999);
    return value;
}

// Whether the text of a DECRQSS answer (ESC P 1 $ r text ESC) holds the background it was asked
// after: 48:2::1:2:3 or 48:2:1:2:3 (colon forms), 48;2;1;2;3.
bool KeepsTheColour(std::string_view text) {
    for (std::string_view form : {"48:2::1:2:3", "48:2:1:2:3", "48;2;1;2;3"}) {
        const std::size_t at = text.find(form);
        if (at == std::string_view::npos) continue;
        const std::size_t end = at + form.size();
        if (end == text.size() || text[end] == ';' || text[end] == 'm') return true;
    }
    return false;
}

// A whole DECRQSS answer: ESC P 0|1 $ r text ESC.
void TakeReport(AnswerFacts& facts) {
    const Held& held = room.held;
    const std::string_view text(reinterpret_cast<const char*>(held.bytes + 5),
                                static_cast<std::size_t>(held.count - 6));
    facts.colourReadBack = held.bytes[2] != '1' ? 2 : KeepsTheColour(text) ? 1 : 0;
}

// A whole answer: what it says goes into the facts.
void TakeAnswer(bool dcs) {
    Held& held = room.held;
    AnswerFacts& facts = room.facts;
    if (dcs && held.bytes[2] != '>') {
        TakeReport(facts);
    } else if (dcs) {  // XTVERSION: ESC P > | text ESC (and the \ not held)
        const int length = std::min(held.count - 5, static_cast<int>(sizeof facts.name) - 1);
        std::memcpy(facts.name, held.bytes + 4, static_cast<std::size_t>(std::max(length, 0)));
        facts.name[std::max(length, 0)] = '\0';
        facts.nameLength = std::max(length, 0);
    } else if (held.bytes[2] == '>') {
        facts.secondary = FirstParameter(held);
    } else {
        facts.primaryCame = true;
        room.question.closed = true;  // the last part's answer: nothing more is to come
    }
    ++facts.count;
    Drop();
}

// Whether byte continues the introducer of a DCS answer asked for, at held position held.count.
bool ContinuesIntroducer(std::uint8_t byte) {
    const Held& held = room.held;
    switch (held.count) {
    case 2: return byte == '>' || byte == '0' || byte == '1';
    case 3: return held.bytes[2] == '>' ? byte == '|' : byte == '$';
    case 4: return byte == 'r';
    default: return false;
    }
}

bool IntroducerWhole() {
    const Held& held = room.held;
    return (held.count == 4 && held.bytes[2] == '>') || held.count == 5;
}

void Feed(Out& out, std::uint8_t byte, std::int64_t at);

// The held bytes came of an answer that byte broke off: dropped, and byte taken anew.
void Broken(Out& out, std::uint8_t byte, std::int64_t at) {
    Drop();
    Feed(out, byte, at);
}

// A byte of an answer too long: dropped where it continues it; its end goes with it, anything
// else is taken anew.
void FeedOver(Out& out, std::uint8_t byte, std::int64_t at) {
    Held& held = room.held;
    switch (held.form) {
    case Form::kOverAttributes:
        if ((byte >= '0' && byte <= '9') || byte == ';') {
            room.held.overMs = at;
        } else {
            Drop();
            if (byte != 'c') Feed(out, byte, at);  // its end goes with it; anything else is new
        }
        return;
    case Form::kOverText:
        if (byte == kEsc) {
            held.form = Form::kOverEscape;
            held.overMs = at;
        } else if (byte < 0x20) {
            Broken(out, byte, at);
        } else {
            held.overMs = at;
        }
        return;
    case Form::kOverEscape: {
        const std::int64_t escapeAt = held.overMs;
        Drop();
        if (byte == '\\') return;  // ST: its end
        Feed(out, kEsc, escapeAt);  // not ST: the ESC begins something new
        Feed(out, byte, at);
        return;
    }
    default: return;
    }
}

void Feed(Out& out, std::uint8_t byte, std::int64_t at) {
    Held& held = room.held;
    switch (held.form) {
    case Form::kNone:
        if (byte == kEsc)
            Hold(byte, at, Form::kEscape);
        else
            Emit(out, byte, at);
        return;
    case Form::kEscape:
        if (byte == '[' || byte == 'P') {
            Hold(byte, at, byte == '[' ? Form::kCsi : Form::kDcs);
            return;
        }
        break;
    case Form::kCsi:
        if (byte == '?' || byte == '>') {
            NoteAnswerBytes(held.count, at);  // from here on an answer: no key begins so
            Hold(byte, at, Form::kAttributes);
            return;
        }
        break;
    case Form::kDcs:
        if (ContinuesIntroducer(byte)) {
            NoteAnswerBytes(held.count, at);
            Hold(byte, at, Form::kDcsIntroducer);
            return;
        }
        break;
    case Form::kAttributes:
        if ((byte >= '0' && byte <= '9') || byte == ';')
            Hold(byte, at, Form::kAttributes);
        else if (byte == 'c')
            TakeAnswer(false);
        else
            Broken(out, byte, at);
        return;
    case Form::kDcsIntroducer:
        if (!ContinuesIntroducer(byte)) return Broken(out, byte, at);
        Hold(byte, at, Form::kDcsIntroducer);
        if (IntroducerWhole() && held.form == Form::kDcsIntroducer) held.form = Form::kDcsText;
        return;
    case Form::kDcsText:
        if (byte == kEsc)
            Hold(byte, at, Form::kDcsEscape);
        else if (byte < 0x20)
            Broken(out, byte, at);  // a control breaks it off: it is a key of its own (Ctrl-C too)
        else
            Hold(byte, at, Form::kDcsText);
        return;
    case Form::kOverAttributes:
    case Form::kOverText:
    case Form::kOverEscape: FeedOver(out, byte, at); return;
    case Form::kDcsEscape:
        if (byte == '\\') {
            NoteAnswerBytes(1, at);
            TakeAnswer(true);
            return;
        }
        {
            // Not ST: the ESC begins something new, and what came before it of the answer goes.
            const std::int64_t escapeAt = held.arrived[held.count - 1];
            Drop();
            Feed(out, kEsc, escapeAt);
            Feed(out, byte, at);
        }
        return;
    }
    // ESC, ESC [ or ESC P and a byte no answer has there: keys, and the byte taken anew.
    Release(out);
    Feed(out, byte, at);
}

std::int64_t DecideAt() {
    const Held& held = room.held;
    if (Over(held.form)) return held.overMs + kQuestionOpenMs;
    if (held.count == 0) return -1;
    const std::int64_t latest = held.arrived[held.count - 1];
    if (!MayBeKey(held.form)) return latest + kQuestionOpenMs;  // an answer begun may stall this long
    std::int64_t at = latest + escapeDelayMs;                 // after the question: a key's escape wait
    if (Live()) at = std::max(at, std::min(held.arrived[0] + kQuestionOpenMs, CloseAtMs()));
    return at;
}

void Decide(Out& out, std::int64_t nowMs) {
    const std::int64_t at = DecideAt();
    if (at < 0 || nowMs < at) return;
    if (MayBeKey(room.held.form))
        Release(out);
    else
        Drop();
}
}  // namespace

void AnswersInit() { room = {}; }

void AnswersSetEscapeDelay(int ms) { escapeDelayMs = ms; }

void AnswersAsked(std::int64_t nowMs) {
    room.question = {};
    room.question.asked = true;
    room.question.askedMs = nowMs;
    room.question.latestAnswerMs = nowMs;
}

int AnswersTake(std::span<const std::uint8_t> bytes, std::int64_t nowMs, std::uint8_t* keys, std::int64_t* keyTimes,
                int capacity) {
    Out out{keys, keyTimes, capacity, 0};
    const auto* at = bytes.data();
    const auto* const end = at + bytes.size();
    if (!room.question.asked) {  // nothing can be an answer
        EmitAll(out, at, static_cast<int>(end - at), nowMs);
        return out.count;
    }
    while (at < end) {
        if (room.held.form == Form::kNone) {  // up to the next ESC, every byte is a key
            const auto* escape =
                static_cast<const std::uint8_t*>(std::memchr(at, kEsc, static_cast<std::size_t>(end - at)));
            const auto* keysEnd = escape != nullptr ? escape : end;
            EmitAll(out, at, static_cast<int>(keysEnd - at), nowMs);
            at = keysEnd;
            if (at == end) break;
        }
        Feed(out, *at++, nowMs);
    }
    Decide(out, nowMs);
    return out.count;
}

int AnswersDecide(std::int64_t nowMs, std::uint8_t* keys, std::int64_t* keyTimes, int capacity) {
    Out out{keys, keyTimes, capacity, 0};
    Decide(out, nowMs);
    return out.count;
}

std::int64_t AnswersDecideAtMs() { return DecideAt(); }

std::int64_t AnswersAwaitedUntilMs() {
    std::int64_t until = Live() ? CloseAtMs() : 0;
    if (room.held.form != Form::kNone && !MayBeKey(room.held.form)) until = std::max(until, DecideAt());
    return until;
}

bool AnswersQuestionOpen(std::int64_t nowMs) { return Live() && nowMs < CloseAtMs(); }

const AnswerFacts& AnswersSaid() { return room.facts; }
