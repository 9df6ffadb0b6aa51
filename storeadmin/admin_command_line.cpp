// Reading storeadmin's command line. Options may stand before or after the verb, as
// "--name=value", "--name value", "-x value" or "-xvalue".
#include "storeadmin/admin_command_line.h"

#include "common/files/id_check.h"
#include "common/record/read_figures.h"
#include "store/schema/store_schema.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// One entry per verb that can be typed; VerbNamed compares whole words, so "init" matches while
// "Init" or "ini" does not.
struct VerbWord {
    const char* word;
    Verb verb;
};
// Verb::Version is absent because it comes only from the option --version or -V, so a bare word
// "version" is an unknown verb. "help" is a verb here and also an option in Options(), and
// ParseCommandLine brings both to Verb::Help.
constexpr VerbWord kVerbs[] = {
    {"init", Verb::Init},
    {"upgrade", Verb::Upgrade},
    {"add-desk", Verb::AddDesk},
    {"add-login", Verb::AddLogin},
    {"new-password", Verb::NewPassword},
    {"remove-login", Verb::RemoveLogin},
    {"list-desks", Verb::ListDesks},
    {"confirm-restore", Verb::ConfirmRestore},
    {"retention", Verb::Retention},
    {"sighting-minutes", Verb::SightingMinutes},
    {"export-reason-rows", Verb::ExportReasonRows},
    {"maintain", Verb::Maintain},
    {"access-log", Verb::AccessLog},
    {"person", Verb::Person},
    {"erase-person", Verb::ErasePerson},
    {"grant-full-view", Verb::GrantFullView},
    {"revoke-full-view", Verb::RevokeFullView},
    {"report", Verb::Report},
    {"help", Verb::Help},
};

// A verb listed here must be followed by one word, which ParseCommandLine passes through
// LoginNameProblem and keeps in command.name. A new verb with a name goes in this list, or its
// second word is refused as unexpected.
bool TakesName(Verb verb)
{
    return verb == Verb::AddDesk || verb == Verb::AddLogin || verb == Verb::NewPassword || verb == Verb::RemoveLogin ||
           verb == Verb::GrantFullView || verb == Verb::RevokeFullView;
}

// The argument goes through CheckIdNumber instead of the login name check, though it ends up in
// command.name too.
bool TakesNumber(Verb verb) { return verb == Verb::Person || verb == Verb::ErasePerson; }

// Verbs whose argument is a count (of days, of minutes, of reads).
bool TakesCount(Verb verb)
{
    return verb == Verb::Retention || verb == Verb::SightingMinutes || verb == Verb::ExportReasonRows;
}

// Decides whether ParseCommandLine wants two words or one. The three groups share no verb, so an
// argument is read in one way only.
bool TakesArgument(Verb verb) { return TakesName(verb) || TakesNumber(verb) || TakesCount(verb); }

// Longer than any site keeps identity card reads, and well inside an int of days.
constexpr int kMostRetentionDays = 36500;
// A day: reads further apart are no sighting of one card.
constexpr int kMostSightingMinutes = 1440;
// The most a count of five digits says; 0 asks a reason for every export.
constexpr int kMostReasonRows = 99999;

// Checks the shape alone: 2024-02-31 passes here, and ReportProblem asks ParseDayText as well. The
// length comes first because positions 4 and 7 are read right after it.
bool IsDay(const std::string& text)
{
    return text.size() == 10 && text[4] == '-' && text[7] == '-' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
}

// A whole number from 1 to most written in digits; nullopt for anything else.
std::optional<int> CountNamed(const std::string& word, int most)
{
    // The limit of five characters keeps std::stoi from overflowing or throwing: the largest value
    // it can meet is 99999. Leading zeros count towards the five, so "00030" is 30 while "000030"
    // is refused, and a sign or a space is no digit.
    if (word.empty() || word.size() > 5 || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int count = std::stoi(word);
    // Zero is refused here, so a verb that gives 0 a meaning has to handle it before calling, as
    // export-reason-rows does.
    if (count < 1 || count > most)
        return std::nullopt;
    return count;
}

// The days of "retention DAYS|off" (0 for off); nullopt for anything else.
std::optional<int> RetentionDaysNamed(const std::string& word)
{
    // CountNamed never answers 0, so 0 can stand for off without being mistaken for a count; a
    // typed "0" is refused.
    return word == "off" ? std::optional<int>(0) : CountNamed(word, kMostRetentionDays);
}

// Adding "a" and then "b" gives "a,b", in the order given, so hosts and ports pair up by position.
void AddToList(std::string& list, const std::string& item) { list += (list.empty() ? "" : ",") + item; }

// Counts commas plus one, so one --server-host=a,b counts as two servers, just like the option
// given twice.
size_t ListLength(const std::string& list) { return list.empty() ? 0 : std::count(list.begin(), list.end(), ',') + 1; }

// The verbs that --server-host, --server-port, --sslmode and --sslrootcert may go with;
// MisplacedOption refuses them elsewhere.
bool MakesLines(Verb verb) { return verb == Verb::AddDesk || verb == Verb::AddLogin || verb == Verb::NewPassword; }

// One row of the option table: ParseCommandLine finds it by either name, uses takesValue to decide
// how to read the argument, then calls apply on the command being built.
struct Option {
    const char* longName;
    char shortName; // 0: none
    bool takesValue;
    // Gets an empty string when the option takes no value. It only stores, as the verb may not
    // have been read yet; whether the option suits the verb is decided after the loop.
    std::function<void(AdminCommand&, const std::string&)> apply;
};

// Built once at first use and constant afterwards, so the pointers FindOption hands out stay
// valid. An option given twice keeps its last value, except the two server lists, which grow.
const std::vector<Option>& Options()
{
    static const std::vector<Option> options = {
        {"host", 'h', true, [](AdminCommand& c, const std::string& v) { c.connection.host = v; }},
        {"port", 'p', true, [](AdminCommand& c, const std::string& v) { c.connection.port = v; }},
        {"username", 'U', true, [](AdminCommand& c, const std::string& v) { c.connection.user = v; }},
        {"dbname", 'd', true, [](AdminCommand& c, const std::string& v) { c.connection.dbname = v; }},
        {"password", 'W', false, [](AdminCommand& c, const std::string&) { c.connection.askPassword = true; }},
        {"no-password", 'w', false, [](AdminCommand& c, const std::string&) { c.connection.neverAskPassword = true; }},
        // Given again, the servers of a primary and its standbys, in libpq's list form.
        {"server-host", 0, true, [](AdminCommand& c, const std::string& v) { AddToList(c.reach.host, v); }},
        {"server-port", 0, true, [](AdminCommand& c, const std::string& v) { AddToList(c.reach.port, v); }},
        {"sslmode", 0, true, [](AdminCommand& c, const std::string& v) { c.reach.sslmode = v; }},
        {"sslrootcert", 0, true, [](AdminCommand& c, const std::string& v) { c.reach.sslrootcert = v; }},
        {"manager", 0, false, [](AdminCommand& c, const std::string&) { c.kind = LoginKind::Manager; }},
        {"viewer", 0, false, [](AdminCommand& c, const std::string&) { c.kind = LoginKind::Viewer; }},
        {"since", 0, true, [](AdminCommand& c, const std::string& v) { c.since = v; }},
        {"store", 0, true, [](AdminCommand& c, const std::string& v) { c.store = v; }},
        {"reason", 0, true, [](AdminCommand& c, const std::string& v) { c.reason = v; }},
        {"with-blacklist", 0, false, [](AdminCommand& c, const std::string&) { c.withBlacklist = true; }},
        {"full-view", 0, false, [](AdminCommand& c, const std::string&) { c.fullView = true; }},
        {"from", 0, true, [](AdminCommand& c, const std::string& v) { c.from = v; }},
        {"to", 0, true, [](AdminCommand& c, const std::string& v) { c.to = v; }},
        {"xlsx", 0, true, [](AdminCommand& c, const std::string& v) { c.xlsx = v; }},
        {"csv", 0, true, [](AdminCommand& c, const std::string& v) { c.csv = v; }},
        {"station", 0, true, [](AdminCommand& c, const std::string& v) { c.station = v; }},
        {"help", 0, false, [](AdminCommand& c, const std::string&) { c.helpVerb = Verb::Help; }},
        {"version", 'V', false, [](AdminCommand& c, const std::string&) { c.verb = Verb::Version; }},
    };
    return options;
}

// A nonzero shortName searches by letter, with case mattering (-W and -w differ); 0 searches by
// longName. Options without a letter hold 0 and so can't match a short search.
const Option* FindOption(const std::string& longName, char shortName)
{
    for (const Option& option : Options()) {
        if (shortName ? option.shortName == shortName : longName == option.longName)
            return &option;
    }
    return nullptr;
}

// What is wrong with report's options, or with them given to another verb.
std::string ReportProblem(const AdminCommand& command)
{
    // --xlsx is left out because person takes it too; it is tested separately for the remaining
    // verbs.
    const bool given = !command.from.empty() || !command.to.empty() || !command.csv.empty() || !command.station.empty();
    if (command.verb == Verb::Person)
        return given ? "--from, --to, --csv and --station belong to report" : "";
    if (command.verb != Verb::Report)
        return given || !command.xlsx.empty() ? "--from, --to, --xlsx, --csv and --station belong to report" : "";
    if (command.from.empty() || command.to.empty())
        return "report needs --from and --to";
    // Both days must have parsed before the comparison below, which dereferences ParseDayText's
    // result without testing it again.
    if (!IsDay(command.from) || !IsDay(command.to) || !ParseDayText(command.from) || !ParseDayText(command.to))
        return "--from and --to take a day as YYYY-MM-DD";
    // The same day for both is accepted, as a report of one day.
    if (*ParseDayText(command.to) < *ParseDayText(command.from))
        return "--to is before --from";
    if (command.xlsx.empty() && command.csv.empty())
        return "report needs --xlsx FILE or --csv FILE (or both)";
    return std::string();
}

// Where an option appears that its verb does not use.
std::string MisplacedOption(const AdminCommand& command, bool sawKind, bool sawReach)
{
    // Tests run in order and the first problem found is the answer, so later ones may rely on
    // earlier ones. sawKind records that a kind option was typed, which the value of command.kind
    // need not show.
    if (sawKind && command.verb != Verb::AddLogin)
        return "--manager and --viewer belong to add-login";
    if (command.verb == Verb::AddLogin && !sawKind)
        return "add-login needs --manager or --viewer";
    if (!command.since.empty() && command.verb != Verb::AccessLog)
        return "--since belongs to access-log";
    if ((!command.reason.empty() || command.withBlacklist) && command.verb != Verb::ErasePerson)
        return "--reason and --with-blacklist belong to erase-person";
    // find_first_not_of gives npos for an empty text and for one of blanks alone, so a missing
    // reason and a blank one are refused alike.
    if (command.verb == Verb::ErasePerson && command.reason.find_first_not_of(" \t") == std::string::npos)
        return "erase-person needs --reason TEXT: why the person's data is erased";
    if (command.fullView && !(command.verb == Verb::AddLogin && command.kind == LoginKind::Viewer))
        return "--full-view belongs to add-login --viewer";
    if (!command.store.empty() && command.verb != Verb::Init)
        return "--store belongs to init";
    // Only init gets here with a name, the test above having returned for other verbs. An empty
    // name is let through: CreateStore then falls back to the database's name.
    if (!command.store.empty() && !ValidStoreName(command.store))
        return "--store takes a name of lower-case letters, digits and _, starting with a letter (at most 41)";
    if (!command.since.empty() && !IsDay(command.since))
        return "--since takes a day as YYYY-MM-DD";
    // libpq takes either one port for all hosts or one per host. Three hosts with one port or none
    // pass; three hosts with two ports do not.
    if (ListLength(command.reach.port) > 1 && ListLength(command.reach.port) != ListLength(command.reach.host))
        return "give one --server-port for every server, or one for all";
    if (const std::string report = ReportProblem(command); !report.empty())
        return report;
    // sawReach is used rather than the stored values, so an option given with an empty value, such
    // as --sslmode=, is noticed too.
    if (sawReach && !MakesLines(command.verb))
        return "--server-host, --server-port, --sslmode and --sslrootcert belong to add-desk, add-login "
               "and new-password";
    return std::string();
}

} // namespace

Verb VerbNamed(const std::string& word)
{
    // Verb::None is the answer for an unknown word, and the callers turn it into their own error
    // message.
    for (const VerbWord& entry : kVerbs) {
        if (word == entry.word)
            return entry.verb;
    }
    return Verb::None;
}

// Works in two passes: the loop applies options and gathers the other words, then the first word
// is taken as the verb and everything is checked against it. That is why options may stand on
// either side of the verb. The first problem goes into command.error, which stays empty when the
// line was understood; other fields may already be filled when it is set.
AdminCommand ParseCommandLine(const std::vector<std::string>& args)
{
    AdminCommand command;
    std::vector<std::string> words;
    bool sawKind = false;
    bool sawReach = false;
    int kinds = 0;
    for (size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // Everything after "--" is a word even if it starts with a dash. When "--" is last, the
        // inserted range is empty.
        if (arg == "--") {
            words.insert(words.end(), args.begin() + static_cast<long>(at) + 1, args.end());
            break;
        }
        // An empty argument and a lone "-" count as words; the size test also makes arg[1] below
        // valid.
        if (arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        const bool isLong = arg.starts_with("--");
        const size_t equals = arg.find('=');
        // For "--port=5432" the equals sign is at 6, so 4 characters from position 2 give "port".
        // Only the first equals sign splits, so a value may contain more of them.
        const std::string longName = isLong ? arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2) : "";
        const Option* option = FindOption(longName, isLong ? 0 : arg[1]);
        if (!option) {
            command.error = "unknown option " + (isLong ? "--" + longName : arg.substr(0, 2));
            return command;
        }
        std::string value;
        // An attached value wins over the next argument, and "--name=" gives an empty value rather
        // than taking the next one. Otherwise the next argument is consumed whatever it looks
        // like, even if it starts with a dash.
        if (option->takesValue) {
            if (isLong && equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (!isLong && arg.size() > 2)
                value = arg.substr(2);
            else if (at + 1 < args.size())
                value = args[++at];
            else {
                command.error = "option " + arg + " needs a value";
                return command;
            }
        } else if ((isLong && equals != std::string::npos) || (!isLong && arg.size() > 2)) {
            // Short options can't be bundled: "-wW" ends here, because what follows the first
            // letter would be its value. A long option gets here only with an equals sign, so
            // equals is a valid length for substr.
            command.error = "option " + arg.substr(0, isLong ? equals : 2) + " takes no value";
            return command;
        }
        const std::string name = option->longName;
        sawKind = sawKind || name == "manager" || name == "viewer";
        // command.kind keeps only the last kind given, so this count is what reveals that both
        // were typed.
        kinds += name == "manager" || name == "viewer";
        // The two prefixes match exactly the four options stored in command.reach; a new option
        // starting with either would be held to the same verbs.
        sawReach = sawReach || name.starts_with("server-") || name.starts_with("ssl");
        option->apply(command, value);
    }
    // --version needs no verb and skips the checks below, though a bad option in the loop has
    // already returned its error.
    if (command.verb == Verb::Version)
        return command;
    // Remembered now because helpVerb is overwritten below with the verb that help is wanted on.
    const bool askedHelp = command.helpVerb == Verb::Help;
    // Without a verb the command becomes general help; it counts as an error only when --help was
    // not given.
    if (words.empty()) {
        command.verb = Verb::Help;
        command.helpVerb = Verb::None;
        if (!askedHelp)
            command.error = "no verb given";
        return command;
    }
    command.verb = VerbNamed(words[0]);
    if (command.verb == Verb::None) {
        command.error = "unknown verb \"" + words[0] + "\"";
        return command;
    }
    if (command.verb == Verb::Help || askedHelp) {
        // "help report" and "report --help" both end with helpVerb Report, while "help" alone
        // leaves None. Returning before the argument checks lets "add-desk --help" work without a
        // name.
        command.helpVerb = command.verb == Verb::Help ? (words.size() > 1 ? VerbNamed(words[1]) : Verb::None)
                                                      : command.verb;
        if (command.verb == Verb::Help && words.size() > 1 && command.helpVerb == Verb::None)
            command.error = "unknown verb \"" + words[1] + "\"";
        command.verb = Verb::Help;
        return command;
    }
    // The count includes the verb itself, so words[1] exists for verbs with an argument once the
    // size tests below have passed.
    const size_t wanted = TakesArgument(command.verb) ? 2 : 1;
    if (words.size() < wanted)
        command.error = words[0] + (command.verb == Verb::Retention         ? " needs DAYS or off"
                                    : command.verb == Verb::SightingMinutes ? " needs MINUTES"
                                    : command.verb == Verb::ExportReasonRows ? " needs ROWS"
                                    : TakesNumber(command.verb)             ? " needs an ID NUMBER"
                                                                            : " needs a NAME");
    else if (words.size() > wanted)
        command.error = "unexpected argument \"" + words[wanted] + "\" after " + words[0];
    else if (kinds > 1)
        command.error = "give --manager or --viewer, not both";
    else
        command.error = MisplacedOption(command, sawKind, sawReach);
    // The argument is read only while error is empty, which means that the number of words was
    // right and no option was misplaced.
    if (command.error.empty() && command.verb == Verb::Retention) {
        // The condition tests whether there is a value, not whether it is nonzero, so off, held as
        // 0, is accepted.
        if (const std::optional<int> days = RetentionDaysNamed(words[1]))
            command.retentionDays = *days;
        else
            command.error = "retention takes a number of days from 1 to " + std::to_string(kMostRetentionDays) +
                            ", or off";
    } else if (command.error.empty() && command.verb == Verb::SightingMinutes) {
        if (const std::optional<int> minutes = CountNamed(words[1], kMostSightingMinutes))
            command.storeCount = *minutes;
        else
            command.error = "sighting-minutes takes a number of minutes from 1 to " +
                            std::to_string(kMostSightingMinutes);
    } else if (command.error.empty() && command.verb == Verb::ExportReasonRows) {
        // "0" is let in before CountNamed, which would refuse it; "00" still goes there and fails.
        if (const std::optional<int> rows = words[1] == "0" ? 0 : CountNamed(words[1], kMostReasonRows))
            command.storeCount = *rows;
        else
            command.error = "export-reason-rows takes a number of reads from 0 to " + std::to_string(kMostReasonRows);
    } else if (command.error.empty() && TakesNumber(command.verb)) {
        // The number kept is the one the check hands back, not the word as typed.
        const IdCheckResult number = CheckIdNumber(words[1]);
        if (number.accepted())
            command.name = number.number;
        else
            command.error = "\"" + words[1] + "\" is not an ID number (17 digits and a digit or X, or three capital "
                            "letters and 12 digits)";
    } else if (command.error.empty() && wanted == 2) {
        command.name = words[1];
        const std::string problem = LoginNameProblem(command.name);
        if (!problem.empty())
            command.error = "\"" + command.name + "\" cannot be a login's name: " + problem;
    }
    // Naming a root certificate without a mode asks for full verification: libpq's default mode,
    // prefer, does not insist on an encrypted connection, while verify-full checks both the
    // certificate and the host name. A mode given on the command line is kept as it is.
    if (command.error.empty() && !command.reach.sslrootcert.empty() && command.reach.sslmode.empty())
        command.reach.sslmode = "verify-full";
    return command;
}
