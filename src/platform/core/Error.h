#pragma once

#include <QString>
#include <exception>
#include <system_error>

namespace platform {

// The one exception type of the platform layer. Everything that fails inside an event handler
// throws it (or a subclass); the handler's guard shows its message in the error box.
class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The system's own description of an error number (strerror): "No space left on device".
inline QString systemErrorText(int errorNumber) {
    return QString::fromStdString(std::generic_category().message(errorNumber));
}

} // namespace platform
