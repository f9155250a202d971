#pragma once
// The core holds UTF-8 std::string, the window QString.

#include <QString>

#include <string>

inline QString ToQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) {
    return text.toUtf8().toStdString();
}
