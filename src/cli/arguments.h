#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace gb::cli {

// Wrong usage of the tool: a Dutch sentence, shown with the usage of the command.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A command line split into its words and its options. An option takes its value as the next word or after "="
// (--sort=voornaam); a flag takes none. "--" ends the options.
class Arguments
{
public:
    Arguments(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
              const std::set<std::string>& flags);

    const std::vector<std::string>& Words() const { return m_words; }
    std::optional<std::string> Option(const std::string& name) const;
    bool Flag(const std::string& name) const { return m_flags.contains(name); }

    // Refuses every option and flag that is not among `allowed`, and a number of words outside `least`..`most`.
    void Allow(const std::set<std::string>& allowed, std::size_t least, std::size_t most) const;

private:
    std::vector<std::string> m_words;
    std::map<std::string, std::string> m_options;
    std::set<std::string> m_flags;
};

// A whole number from 0 up, written in digits only.
std::optional<long long> WholeNumber(const std::string& text);

} // namespace gb::cli
