#include "launcher/ConnInfo.h"

#include <QRegularExpression>

#include <libpq-fe.h>

namespace pesagem::launcher {

namespace {

/// The beginnings that make a connection string a URI, as libpq knows them.
constexpr const char *kUriPrefixes[] = {"postgresql://", "postgres://"};

qsizetype uriPrefixLength(const QString &text)
{
    for (const char *prefix : kUriPrefixes)
        if (text.startsWith(QLatin1String(prefix)))
            return qsizetype(qstrlen(prefix));
    return 0;
}

bool isPasswordKey(const QString &key)
{
    return key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

/// Whether `word` may be quoted in a message: one of libpq's keywords. Any other word may be a
/// piece of a value, a password written where a key was expected, or a whole URI.
bool showable(const QString &word)
{
    static const QStringList keywords = [] {
        QStringList names;
        if (PQconninfoOption *options = PQconndefaults()) {
            for (const PQconninfoOption *o = options; o->keyword; ++o)
                names << QString::fromLatin1(o->keyword);
            PQconninfoFree(options);
        }
        return names;
    }();
    return keywords.contains(word);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// `text` percent-decoded as libpq decodes a part of a URI: "%" and two hexadecimal digits is
/// one byte; "%" followed by anything else, and "%00", are refused naming `part` ("na senha"),
/// never the text. `lenient`: such a "%" is kept as it is instead.
QString percentDecoded(const QString &text, const QString &part, bool lenient = false)
{
    const QByteArray raw = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != '%') {
            bytes += raw.at(i);
            continue;
        }
        const int high = i + 2 < raw.size() ? hexValue(raw.at(i + 1)) : -1;
        const int low = i + 2 < raw.size() ? hexValue(raw.at(i + 2)) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            if (lenient) {
                bytes += '%';
                continue;
            }
            if (high < 0 || low < 0)
                throw ConnInfoError{
                    QStringLiteral("URI de conexão inválida: um \"%\" %1 não é seguido de dois dígitos "
                                   "hexadecimais.")
                        .arg(part)};
            throw ConnInfoError{
                QStringLiteral("URI de conexão inválida: \"%00\" não é permitido %1.").arg(part)};
        }
        bytes += char(high * 16 + low);
        i += 2;
    }
    return QString::fromUtf8(bytes);
}

/// "no parâmetro \"sslmode\"", or by its place (the `n`th) when its name cannot be shown.
QString parameterPart(const QString &name, int n)
{
    return showable(name) ? QStringLiteral("no parâmetro \"%1\"").arg(name)
                          : QStringLiteral("no %1º parâmetro").arg(n);
}

/// A URI as libpq reads it:
///     postgresql://[user[:password]@][host][:port][,host[:port]...][/dbname][?key=value&...]
/// The user and password are there when an "@" comes before the first "/"; a host may be an
/// IPv6 address in brackets; every part is percent-decoded.
ConnInfo parseUri(const QString &uri)
{
    ConnInfo info;
    const auto store = [&](const QString &key, const QString &raw, const QString &part) {
        info.pairs.append({key, percentDecoded(raw, part)});
    };
    const qsizetype n = uri.size();
    const qsizetype start = uriPrefixLength(uri);
    qsizetype p = start;

    while (p < n && uri.at(p) != QLatin1Char('@') && uri.at(p) != QLatin1Char('/'))
        ++p;
    if (p < n && uri.at(p) == QLatin1Char('@')) {
        const QString credentials = uri.mid(start, p - start);
        const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
        const QString user = colon < 0 ? credentials : credentials.left(colon);
        if (!user.isEmpty())
            store(QStringLiteral("user"), user, QStringLiteral("no usuário"));
        const QString password = colon < 0 ? QString() : credentials.mid(colon + 1);
        if (!password.isEmpty())
            store(QStringLiteral("password"), password, QStringLiteral("na senha"));
        ++p;
    } else {
        p = start;
    }

    // host[:port], separated by commas; what ended the last one decides what follows.
    const auto endsHost = [](QChar c) { return QStringLiteral(":/?,").contains(c); };
    const auto endsPort = [](QChar c) { return QStringLiteral("/?,").contains(c); };
    QString hosts;
    QString ports;
    QChar end;
    for (;;) {
        if (p < n && uri.at(p) == QLatin1Char('[')) {
            const qsizetype close = uri.indexOf(QLatin1Char(']'), p + 1);
            if (close < 0)
                throw ConnInfoError{
                    QStringLiteral("URI de conexão inválida: falta o \"]\" que fecha o endereço IPv6.")};
            if (close == p + 1)
                throw ConnInfoError{QStringLiteral("URI de conexão inválida: o endereço IPv6 está vazio.")};
            hosts += uri.mid(p + 1, close - p - 1);
            p = close + 1;
            if (p < n && !endsHost(uri.at(p)))
                throw ConnInfoError{QStringLiteral(
                    "URI de conexão inválida: depois do endereço IPv6 vem \":\", \"/\", \"?\" ou \",\".")};
        } else {
            const qsizetype from = p;
            while (p < n && !endsHost(uri.at(p)))
                ++p;
            hosts += uri.mid(from, p - from);
        }
        end = p < n ? uri.at(p) : QChar();
        if (end == QLatin1Char(':')) {
            const qsizetype from = ++p;
            while (p < n && !endsPort(uri.at(p)))
                ++p;
            ports += uri.mid(from, p - from);
            end = p < n ? uri.at(p) : QChar();
        }
        if (end != QLatin1Char(','))
            break;
        ++p;
        hosts += QLatin1Char(',');
        ports += QLatin1Char(',');
    }
    if (!hosts.isEmpty())
        store(QStringLiteral("host"), hosts, QStringLiteral("no servidor"));
    if (!ports.isEmpty())
        store(QStringLiteral("port"), ports, QStringLiteral("na porta"));

    if (end == QLatin1Char('/')) {
        const qsizetype from = ++p;
        while (p < n && uri.at(p) != QLatin1Char('?'))
            ++p;
        const QString dbname = uri.mid(from, p - from);
        end = p < n ? uri.at(p) : QChar();
        // An empty name is no name: libpq then takes its default, not "".
        if (!dbname.isEmpty())
            store(QStringLiteral("dbname"), dbname, QStringLiteral("no nome do banco"));
    }

    if (end == QLatin1Char('?')) {
        ++p;
        int number = 0;
        while (p < n) {
            ++number;
            qsizetype amp = uri.indexOf(QLatin1Char('&'), p);
            if (amp < 0)
                amp = n;
            const QString parameter = uri.mid(p, amp - p);
            p = amp < n ? amp + 1 : n;
            const qsizetype eq = parameter.indexOf(QLatin1Char('='));
            if (eq < 0)
                throw ConnInfoError{QStringLiteral("URI de conexão inválida: falta \"=\" %1.")
                                        .arg(parameterPart(parameter, number))};
            if (parameter.indexOf(QLatin1Char('='), eq + 1) >= 0)
                throw ConnInfoError{QStringLiteral("URI de conexão inválida: \"=\" a mais %1.")
                                        .arg(parameterPart(parameter.left(eq), number))};
            QString key =
                percentDecoded(parameter.left(eq), QStringLiteral("no nome do %1º parâmetro").arg(number));
            QString value = percentDecoded(parameter.mid(eq + 1), parameterPart(key, number));
            // libpq's word for JDBC's habit
            if (key == QLatin1String("ssl") && value == QLatin1String("true")) {
                key = QStringLiteral("sslmode");
                value = QStringLiteral("require");
            }
            info.pairs.append({key, value});
        }
    }
    return info;
}

ConnInfo parseKeyValues(const QString &text)
{
    ConnInfo info;
    int i = 0;
    const int n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    skipBlanks();
    while (i < n) {
        const int keyStart = i;
        while (i < n && text.at(i) != QLatin1Char('=') && !text.at(i).isSpace())
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        // A word that is no key of libpq's may be a piece of a value, a password, or a URI
        // written after a blank: its place is named instead.
        const QString where = showable(key) ? QStringLiteral("depois de \"%1\"").arg(key)
                                            : QStringLiteral("na %1ª parte").arg(info.pairs.size() + 1);
        skipBlanks();
        if (key.isEmpty() || i >= n || text.at(i) != QLatin1Char('='))
            throw ConnInfoError{QStringLiteral("Cadeia de conexão inválida: falta \"=\" %1.").arg(where)};
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text.at(i) == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i++);
                if (c == QLatin1Char('\\') && i < n) {
                    value += text.at(i++);
                } else if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                throw ConnInfoError{
                    showable(key)
                        ? QStringLiteral("Cadeia de conexão inválida: aspas sem fechamento em \"%1\".")
                              .arg(key)
                        : QStringLiteral("Cadeia de conexão inválida: aspas sem fechamento na %1ª parte.")
                              .arg(info.pairs.size() + 1)};
        } else {
            while (i < n && !text.at(i).isSpace()) {
                if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text.at(i++);
            }
        }
        info.pairs.append({key, value});
        skipBlanks();
    }
    return info;
}

/// The passwords of a URI as written, and percent-decoded where that can be done, read without
/// refusing anything: the part between ":" and "@" before the first "/", and every password
/// parameter.
QStringList passwordsWrittenInUri(const QString &uri)
{
    QStringList found;
    const auto both = [&](const QString &raw) { found << raw << percentDecoded(raw, QString(), true); };
    const qsizetype start = uriPrefixLength(uri);
    qsizetype p = start;
    while (p < uri.size() && uri.at(p) != QLatin1Char('@') && uri.at(p) != QLatin1Char('/'))
        ++p;
    if (p < uri.size() && uri.at(p) == QLatin1Char('@')) {
        const QString credentials = uri.mid(start, p - start);
        const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            both(credentials.mid(colon + 1));
    }
    const qsizetype query = uri.indexOf(QLatin1Char('?'), p);
    if (query >= 0) {
        for (const QString &parameter : uri.mid(query + 1).split(QLatin1Char('&'))) {
            const qsizetype eq = parameter.indexOf(QLatin1Char('='));
            if (eq > 0 && isPasswordKey(percentDecoded(parameter.left(eq), QString(), true)))
                both(parameter.mid(eq + 1));
        }
    }
    return found;
}

/// The passwords of every URI written in `text` (the whole of it, or one after a blank or a
/// quote), as passwordsWrittenInUri reads them.
QStringList passwordsWrittenInUris(const QString &text)
{
    static const QRegularExpression uri(QStringLiteral("postgres(?:ql)?://[^\\s']*"));
    QStringList found;
    for (auto it = uri.globalMatch(text); it.hasNext();)
        found << passwordsWrittenInUri(it.next().captured(0));
    return found;
}

/// The values of every "password=" of a key=value string that parseKeyValues refuses: quoted
/// (as written and without its escapes) or up to the next blank.
QStringList passwordsWrittenInKeyValues(const QString &text)
{
    static const QRegularExpression password(
        QStringLiteral("(?<![A-Za-z0-9_])password\\s*=\\s*(?:'((?:[^'\\\\]|\\\\.)*)'?|(\\S+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression escape(QStringLiteral("\\\\(.)"));
    QStringList found;
    for (auto it = password.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0)
            found << m.captured(1) << QString(m.captured(1)).replace(escape, QStringLiteral("\\1"));
        else
            found << m.captured(2);
    }
    return found;
}

} // namespace

QString ConnInfo::value(const QString &key) const
{
    for (auto it = pairs.crbegin(); it != pairs.crend(); ++it)
        if (it->first == key)
            return it->second;
    return {};
}

bool ConnInfo::hasKey(const QString &key) const
{
    for (const auto &p : pairs)
        if (p.first == key)
            return true;
    return false;
}

ConnInfo parseConnInfo(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw ConnInfoError{QStringLiteral("A cadeia de conexão está vazia.")};
    ConnInfo info = uriPrefixLength(trimmed) > 0 ? parseUri(trimmed) : parseKeyValues(trimmed);
    // A dbname that is itself a connection string stands for that string's keys, in its place,
    // as libpq expands one for psql: the dbname that counts, the last one given, and only once.
    for (qsizetype i = info.pairs.size() - 1; i >= 0; --i) {
        const auto &[key, value] = info.pairs.at(i);
        if (key != QLatin1String("dbname"))
            continue;
        const QString inner = value.trimmed();
        if (value.contains(QLatin1Char('=')) || uriPrefixLength(inner) > 0) {
            const ConnInfo expanded = uriPrefixLength(inner) > 0 ? parseUri(inner) : parseKeyValues(inner);
            info.pairs.remove(i);
            for (qsizetype j = 0; j < expanded.pairs.size(); ++j)
                info.pairs.insert(i + j, expanded.pairs.at(j));
        }
        break;
    }
    return info;
}

QStringList passwordsIn(const QString &text)
{
    const QString trimmed = text.trimmed();
    const bool uri = uriPrefixLength(trimmed) > 0;
    QStringList found;
    try {
        for (const auto &[key, value] : parseConnInfo(trimmed).pairs)
            if (isPasswordKey(key))
                found << value;
        // as written, too: a URI's, and one inside a dbname
        found << passwordsWrittenInUris(trimmed);
    } catch (const ConnInfoError &) {
        found << passwordsWrittenInUris(trimmed);
        if (!uri)
            found << passwordsWrittenInKeyValues(trimmed);
    }
    found.removeAll(QString());
    found.removeDuplicates();
    return found;
}

QString quoteConnValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QList<int> parsePorts(const QString &value)
{
    QList<int> ports;
    for (const QString &part : value.split(QLatin1Char(','))) {
        bool ok = false;
        const int port = part.trimmed().toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            throw ConnInfoError{
                QStringLiteral(
                    "Porta inválida na cadeia de conexão: \"%1\" (informe um número de 1 a 65535).")
                    .arg(value)};
        ports << port;
    }
    return ports;
}

} // namespace pesagem::launcher
