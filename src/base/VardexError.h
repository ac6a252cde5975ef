#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

// The one error type the program raises. Commands let it escape to the command wrapper, which
// shows message() in the top-level error box.
class VardexError : public std::exception {
public:
    explicit VardexError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The connection dropped while a command was changing data; it has been opened again, nothing of
// the command was kept, and the command can be repeated.
class ConnectionRestored : public VardexError {
public:
    ConnectionRestored()
        : VardexError(QStringLiteral("Связь с сервером базы данных была прервана и восстановлена. Изменения не сохранены, "
                                     "повторите команду."))
    {
    }
};

// The connection dropped while a commit or a single-statement write was on its way, or a cluster
// node refused a commit it may already have sent to the others: the server may or may not have
// done it. Raised only where the caller cannot look; data operations that can look catch it, find
// out, and when nothing was kept say why with raiseNothingKept().
// `restored` is false when the server could not be reached again to look.
class OutcomeUnknown : public VardexError {
public:
    explicit OutcomeUnknown(bool restored = true)
        : VardexError(restored ? QStringLiteral("Связь с сервером базы данных была прервана и восстановлена. Неизвестно, "
                                                "сохранены ли изменения: откройте окно заново и проверьте.")
                               : QStringLiteral("Связь с сервером базы данных прервана. Неизвестно, сохранены ли изменения: "
                                                "когда связь восстановится, откройте окно заново и проверьте."))
    {
    }
    // the commit refused by a server that cannot take work now (the reason, the server's text)
    OutcomeUnknown(const QString &refusedWhy, const QString &serverText)
        : VardexError(QStringLiteral("Сервер базы данных отказал при сохранении, но изменения могли успеть сохраниться "
                                     "на других узлах кластера. Неизвестно, сохранены ли они: откройте окно заново и "
                                     "проверьте.\r\n\r\nОтвет сервера: %1")
                          .arg(serverText)),
          m_refusedWhy(refusedWhy), m_serverText(serverText)
    {
    }
    [[noreturn]] inline void raiseNothingKept() const;

private:
    QString m_refusedWhy, m_serverText;
};

// The server gave this transaction up to let another go on (a deadlock, or a lock waited for too
// long): nothing of it was kept, and it may be run again. Operations that can, do.
class LockConflict : public VardexError {
public:
    using VardexError::VardexError;
};

// A value the server will not store as it is (too long for its column, not in its characters, out
// of range): nothing of the write was kept. The message says so in the expert's words.
class ValueRefused : public VardexError {
public:
    using VardexError::VardexError;
};

// A row the table's unique key already holds (1062): written before by another workstation.
class DuplicateRow : public VardexError {
public:
    using VardexError::VardexError;
};

// The database server could not be reached (refused, unknown host, no answer): the Part's text
// as the message, the expert's words in reasonInWords.
class ServerUnreachable : public VardexError {
public:
    using VardexError::VardexError;
};

// The server took nothing and cannot take work now: a cluster node cut off from the others
// (1180 at the commit, once the server says nothing of it was kept) or not yet ready (1047), or
// every connection taken (1040, 1203). Nothing of the command was kept; the other network may
// reach a server that can.
class ServerUnavailable : public VardexError {
public:
    explicit ServerUnavailable(const QString &why, const QString &serverText)
        : VardexError(QStringLiteral("Сервер базы данных сейчас не может принять работу: %1. Ничего не сохранено. "
                                     "Повторите позже или выберите другую сеть (Пользователь → Выбор сети).\r\n\r\n"
                                     "Ответ сервера: %2")
                          .arg(why, serverText))
    {
    }
    // Neither network's server can take work: the cluster has lost the majority of its nodes.
    struct QuorumLost {};
    ServerUnavailable(QuorumLost, const QString &serverText)
        : VardexError(QStringLiteral("Кластер базы данных потерял большинство узлов: работа невозможна до его "
                                     "восстановления. Ничего не сохранено. Повторите позже.\r\n\r\nОтвет сервера: %1")
                          .arg(serverText)),
          m_otherNetworkHelps(false)
    {
    }
    // whether choosing the other network may help (offered to the expert then)
    bool otherNetworkHelps() const { return m_otherNetworkHelps; }

private:
    bool m_otherNetworkHelps = true;
};

// Asked after the unknown outcome, the server holds nothing of it: the refusal, or the broken link.
void OutcomeUnknown::raiseNothingKept() const
{
    if (!m_refusedWhy.isEmpty())
        throw ServerUnavailable(m_refusedWhy, m_serverText);
    throw ConnectionRestored();
}

// A command's own failure message, with the reason added when the reason is worth telling the
// user (the connection was lost and restored).
inline QString withReason(const QString &message, const std::exception &e)
{
    if (const auto *restored = dynamic_cast<const ConnectionRestored *>(&e))
        return message + QStringLiteral("\n\r") + restored->message();
    if (const auto *unknown = dynamic_cast<const OutcomeUnknown *>(&e))
        return message + QStringLiteral("\n\r") + unknown->message();
    if (const auto *away = dynamic_cast<const ServerUnavailable *>(&e))
        return message + QStringLiteral("\n\r") + away->message();
    if (const auto *conflict = dynamic_cast<const LockConflict *>(&e))
        return message + QStringLiteral("\n\r") + conflict->message();
    if (const auto *refused = dynamic_cast<const ValueRefused *>(&e))
        return message + QStringLiteral("\n\r") + refused->message();
    if (const auto *duplicate = dynamic_cast<const DuplicateRow *>(&e))
        return message + QStringLiteral("\n\rСервер отказал: такая запись в базе данных уже есть. Ответ сервера: ")
               + duplicate->message().left(300);
    if (dynamic_cast<const ServerUnreachable *>(&e))
        return message + QStringLiteral("\n\rНет связи с сервером базы данных: он не отвечает (перезапускается или недоступна сеть).");
    return message;
}

// Why something failed, in a few Russian words for a line of text: the kind's own sentence where
// it has one, the server's text otherwise.
inline QString reasonInWords(const std::exception &e)
{
    if (dynamic_cast<const ServerUnreachable *>(&e))
        return QStringLiteral("нет связи с сервером базы данных");
    if (dynamic_cast<const ConnectionRestored *>(&e) || dynamic_cast<const OutcomeUnknown *>(&e))
        return QStringLiteral("связь с сервером базы данных прерывалась");
    if (const auto *away = dynamic_cast<const ServerUnavailable *>(&e))
        return away->message().section(QLatin1Char('.'), 0, 0);
    return QString::fromUtf8(e.what()).left(200);
}
