#pragma once

#include <QRegularExpression>
#include <QString>

namespace shell::opener {

// Addresses the shell facility opens: a web, mail or telephone address with at least one word
// character after its prefix and one more character after that.
inline constexpr char kDefaultOpenScope[] = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// The open scope: one expression, compiled once at start-up and read-only afterwards, so it is
// shared between threads without a lock. Word characters are Unicode word characters.
class OpenScope {
  public:
    explicit OpenScope(const QString& pattern = QString::fromLatin1(kDefaultOpenScope));

    bool is_valid() const { return expression_.isValid(); }
    // Tested from the address's first character; not anchored at its end.
    bool accepts(const QString& address) const;
    QString pattern() const { return expression_.pattern(); }

  private:
    QRegularExpression expression_;
};

}  // namespace shell::opener
