// A matcher for what a death test prints: the text holds each piece, in order, with
// anything (line ends too) between them. It says what a regular expression "a(.|\n)*b"
// says, in a form GoogleTest reads on every host (on Windows its regular expressions have
// no groups or alternation, and "." stops at a line end).
#pragma once
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

class TextInOrderMatcher : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit TextInOrderMatcher(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  bool MatchAndExplain(const std::string& text, ::testing::MatchResultListener* listener) const override {
    size_t at = 0;
    for (const std::string& piece : pieces_) {
      const size_t found = text.find(piece, at);
      if (found == std::string::npos) {
        *listener << "lacks \"" << piece << "\" after offset " << at;
        return false;
      }
      at = found + piece.size();
    }
    return true;
  }
  void DescribeTo(std::ostream* os) const override {
    *os << "holds, in order:";
    for (const std::string& piece : pieces_) *os << " \"" << piece << "\"";
  }

 private:
  std::vector<std::string> pieces_;
};

inline ::testing::Matcher<const std::string&> TextInOrder(std::vector<std::string> pieces) {
  return ::testing::MakeMatcher(new TextInOrderMatcher(std::move(pieces)));
}
