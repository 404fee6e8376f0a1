// Readable test failure messages for Qt strings.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it must stay in QString's own namespace,
// the global one.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& lines, std::ostream* out)
{
    *out << '{';
    for (const QString& line : lines) {
        *out << "\n  ";
        PrintTo(line, out);
    }
    *out << " }";
}
