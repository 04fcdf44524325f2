#pragma once

// Readable GoogleTest output for Qt text: failures show the text itself, not its bytes.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
