/*
 * Splits a command line into plain words, value options and flags, checked against the sets the
 * caller names; unknown, repeated or incomplete options throw UsageError while the words are read.
 * Allow then narrows the parsed line to what one command accepts, after parsing, so the same parse
 * serves every command. WholeNumber reads the ids and hours that commands take as words.
 */
#include "arguments.h"

#include <charconv>

namespace gb::cli {

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flags)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // "-h" counts as --help only while options are still being read and only when the caller
        // lists --help; after "--" it is a plain word like any other.
        if (!optionsEnded && word == "-h" && flags.contains("--help")) {
            m_flags.insert("--help"); // the short form that every tool knows
            continue;
        }
        // A lone "-" or a single-dash word such as "-x" is a plain word, as is everything after
        // "--"; so "-" can be given as a file name for standard output.
        if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            m_words.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = word.find('=');
        // With no "=", equals is npos and substr takes the whole word, so "--sort" and "--sort=id"
        // both give the name "--sort".
        const std::string name = word.substr(0, equals);
        if (valueOptions.contains(name)) {
            // A value option given twice is refused in either spelling ("--to a --to b" or "--to=a
            // --to=b"); a repeated flag is simply inserted again.
            if (m_options.contains(name)) {
                throw UsageError("De optie " + name + " staat er meer dan eens.");
            }
            if (equals != std::string::npos) {
                m_options[name] = word.substr(equals + 1);
            } else if (i + 1 < words.size()) {
                // The next word is taken as the value whatever it looks like, so "--to --yes" sets
                // --to to "--yes" and consumes that word.
                m_options[name] = words[++i];
            } else {
                throw UsageError("De optie " + name + " heeft een waarde nodig.");
            }
        } else if (flags.contains(name) && equals == std::string::npos) {
            // Only a flag written without "=" lands here; "--yes=1" falls through to the
            // unknown-option error.
            m_flags.insert(name);
        } else {
            throw UsageError("Onbekende optie: " + word);
        }
    }
}

std::optional<std::string> Arguments::Option(const std::string& name) const
{
    const auto found = m_options.find(name);
    if (found == m_options.end()) {
        return std::nullopt;
    }
    return found->second;
}

void Arguments::Allow(const std::set<std::string>& allowed, std::size_t least, std::size_t most) const
{
    for (const auto& [name, value] : m_options) {
        if (!allowed.contains(name)) {
            throw UsageError("De optie " + name + " hoort niet bij dit commando.");
        }
    }
    for (const std::string& name : m_flags) {
        if (!allowed.contains(name)) {
            throw UsageError("De optie " + name + " hoort niet bij dit commando.");
        }
    }
    if (m_words.size() < least) {
        throw UsageError("Er ontbreekt een argument.");
    }
    if (m_words.size() > most) {
        // m_words[most] is the first word past the limit: with most 2 and the words {show, 7, x},
        // the message names "x".
        throw UsageError("Te veel argumenten: \"" + m_words[most] + "\" is niet verwacht.");
    }
}

std::optional<long long> WholeNumber(const std::string& text)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars accepts a leading minus, so "-3" parses and is then refused by value < 0; "12a"
    // stops before the end, "" and "+5" give an error, and a number past long long gives
    // result_out_of_range.
    if (text.empty() || error != std::errc() || stop != end || value < 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace gb::cli
