#include "shell/opener/open_scope.h"

namespace shell::opener {

OpenScope::OpenScope(const QString& pattern)
    : expression_(pattern, QRegularExpression::UseUnicodePropertiesOption) {
    expression_.optimize();
}

bool OpenScope::accepts(const QString& address) const {
    return expression_
        .match(address, 0, QRegularExpression::NormalMatch,
               QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

}  // namespace shell::opener
