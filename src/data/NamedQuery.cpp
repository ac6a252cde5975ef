/*
 * Runs one SQL statement with named parameters and holds its result in memory, to be walked,
 * sorted and shown through a Qt model. Values stored by setParam are written into the statement by
 * text(); run() sends it and passes the rows to adopt(), which also takes rows read by another
 * query. Rows and their read indexes change in step, while sort keys stay where the read put them.
 * Changes to the rows are announced through the model, so bound views follow.
 */
#include "data/NamedQuery.h"

#include <functional>

#include <QCollator>
#include <QThreadPool>
#include <QDate>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <optional>
#include <cmath>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include "data/DataModule.h"
#include "base/VardexError.h"

QueryModel::QueryModel(NamedQuery *query) : m_query(query) {}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : m_query->recordCount();
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_query->header().count();
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_query->value(index.row(), index.column());
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString QueryModel::fieldName(int column) const
{
    return m_query->header().fieldName(column);
}

void QueryModel::reset()
{
    // Called once the query's rows have changed: bound views forget what they held and ask again
    // for counts and cells.
    beginResetModel();
    endResetModel();
}

void QueryModel::removeRow(int row, const std::function<void()> &erase)
{
    // The erasing has to fall between the two notices, as views expect the old row count before it
    // and the new one after.
    beginRemoveRows({}, row, row);
    erase();
    endRemoveRows();
}

NamedQuery::NamedQuery(QString name, QStringList lines, QList<ParamDecl> params,
                       QString connectionName, QObject *parent)
    : QObject(parent), m_lines(std::move(lines)), m_params(std::move(params)),
      m_connectionName(std::move(connectionName)), m_model(this)
{
    setObjectName(name);
    // Runs parallel to m_params, so an index from paramIndex serves both. A value not yet set is
    // an invalid QVariant, which travels as NULL.
    m_values.resize(m_params.size());
}

void NamedQuery::setSQL(const QStringList &lines)
{
    // The old statement's rows and sort field go with it, since the new result may lack that
    // field. Declared parameters and their values stay.
    close();
    m_sortField.clear();
    m_lines = lines;
}

int NamedQuery::paramIndex(const QString &name) const
{
    for (int i = 0; i < m_params.size(); ++i)
        if (m_params[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void NamedQuery::setParam(const QString &name, const QVariant &value)
{
    const int i = paramIndex(name);
    if (i < 0)
        throw VardexError(QStringLiteral("%1: Parameter '%2' not found").arg(objectName(), name));
    m_values[i] = value;
}

QVariant NamedQuery::param(const QString &name) const
{
    const int i = paramIndex(name);
    // Unlike setParam, an undeclared name gives an empty value here, not an error.
    return i < 0 ? QVariant() : m_values[i];
}

QVariant NamedQuery::bindValue(const QString &name) const
{
    const int i = paramIndex(name);
    if (i < 0)
        throw VardexError(QStringLiteral("%1: Parameter '%2' not found").arg(objectName(), name));
    const QVariant &v = m_values[i];
    // A missing value becomes a null of the declared kind, which literal() then writes as NULL.
    if (v.isNull() || !v.isValid()) {
        switch (m_params[i].kind) {
        case ParamKind::Integer: return QVariant(QMetaType::fromType<qlonglong>());
        case ParamKind::Date: return QVariant(QMetaType::fromType<QDate>());
        case ParamKind::Float: return QVariant(QMetaType::fromType<double>());
        default: return QVariant(QMetaType::fromType<QString>());
        }
    }
    // The declared kind decides how a value is written, whatever type the caller passed: the text
    // "12" for an Integer parameter becomes the number 12 and goes unquoted.
    switch (m_params[i].kind) {
    case ParamKind::Integer: return v.toLongLong();
    case ParamKind::Date: return v.toDate();
    case ParamKind::Float: return v.toDouble();
    case ParamKind::String:
    case ParamKind::Memo: return v.toString();
    }
    return v;
}

// One pass over the text, copying it and swapping each placeholder for a mark. "id = :userID AND t
// = ':x'" becomes "id = ? AND t = ':x'", with the name userID and the mark 5; the quoted :x is
// left alone.
NamedQuery::Prepared NamedQuery::prepareText(const QString &sql)
{
    Prepared out;
    out.text.reserve(sql.size());
    QChar quote;   // the quote we are inside, or null
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out.text += c;
            // A backslash takes the next character with it, so \' does not end the text. Inside
            // backquotes it is an ordinary character.
            if (c == QLatin1Char('\\') && quote != QLatin1Char('`') && i + 1 < sql.size()) {
                out.text += sql[++i];
            } else if (c == quote) {
                // A doubled quote closes the text here and reopens it with the next character, so
                // it needs no case of its own.
                quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            out.text += c;
            continue;
        }
        // A colon before anything but a letter or underscore is plain text, as in := or an
        // unquoted 12:30.
        const bool startsName = c == QLatin1Char(':') && i + 1 < sql.size()
            && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'));
        if (!startsName) {
            out.text += c;
            continue;
        }
        int end = i + 1;
        while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == QLatin1Char('_')))
            ++end;
        out.names << sql.mid(i + 1, end - i - 1);
        // Noted before the "?" is added, so the mark is that character's own index.
        out.marks << out.text.size();
        out.text += QLatin1Char('?');
        // Stops on the name's last character, because the loop's ++i takes the next step.
        i = end - 1;
    }
    return out;
}

QString NamedQuery::literal(const QString &name, const QSqlDriver *driver) const
{
    const QVariant v = bindValue(name);
    // A null text is NULL, as it was for a bound value; an empty one is ''.
    if (v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().isNull()))
        return QStringLiteral("NULL");
    // The type seen here is the one bindValue converted to, not the one the caller set.
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The shortest digits that read back as the same double; infinity and NaN have no SQL
        // number, so they go as NULL.
        return std::isfinite(d) ? QString::number(d, 'g', QLocale::FloatingPointShortest)
                                : QStringLiteral("NULL");
    }
    case QMetaType::QDate:
        // A value that could not be read as a date arrives as an invalid one and goes as NULL.
        return v.toDate().isValid()
            ? QLatin1Char('\'') + v.toDate().toString(Qt::ISODate) + QLatin1Char('\'')
            : QStringLiteral("NULL");
    default:
        return textLiteral(v.toString(), driver);
    }
}

QString NamedQuery::textLiteral(const QString &text, const QSqlDriver *driver)
{
    // The client library escapes the UTF-8 bytes for the connection's character set and the
    // server's quoting mode, exactly as it would for a bound value.
    QSqlField field(QString(), QMetaType::fromType<QByteArray>());
    field.setValue(text.toUtf8());
    return driver->formatValue(field);
}

// Values are placed by the marks, not by looking for "?", so a question mark in the statement's
// own text or inside a value just put in is left alone. A name used twice is listed twice and gets
// its value in both places.
QString NamedQuery::text() const
{
    const Prepared prepared = prepareText(m_lines.join(QLatin1Char('\n')));
    // The driver is needed for escaping; false keeps this lookup from opening the connection.
    const QSqlDriver *driver = QSqlDatabase::database(m_connectionName, false).driver();
    QString text;
    text.reserve(prepared.text.size() + 16 * prepared.names.size());
    qsizetype from = 0;
    for (int i = 0; i < prepared.names.size(); ++i) {
        const qsizetype at = prepared.marks[i];
        text += QStringView(prepared.text).mid(from, at - from);
        text += literal(prepared.names[i], driver);
        // Steps over the "?" that the literal has replaced.
        from = at + 1;
    }
    text += QStringView(prepared.text).mid(from);
    return text;
}

void NamedQuery::run(bool expectRows)
{
    // Closing first means that a run that fails leaves the query closed and empty, not showing
    // earlier rows.
    close();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen()) {
        // lost earlier and not opened again then (the server was restarting): opened now, or
        // the reason it cannot be is raised
        if (!dataModule || dataModule->connectionName() != m_connectionName)
            throw VardexError(QStringLiteral("%1: Cannot perform this operation on a closed connection").arg(objectName()));
        dataModule->reconnect();
        db = QSqlDatabase::database(m_connectionName, false);
    }
    // One round trip per statement: the values go into the text as literals escaped by the
    // client library (a server-side prepared statement costs prepare, reset and execute).
    QSqlQuery q(db);
    // Rows are copied into memory in one forward pass, so the driver need not support moving back.
    q.setForwardOnly(true);
    // The text is built anew for each attempt, so after a reconnection the literals are escaped by
    // the driver of the connection then in use.
    const auto execute = [&] {
        const QString sent = text();
        noteStatementSent(sent);
        return q.exec(sent);
    };
    if (!execute()) {
        if (!isConnectionLoss(q.lastError()) || !dataModule) {
            if (dataModule && !expectRows && !dataModule->inTransaction())
                raiseCommitError(q.lastError());   // a write on its own commits as it goes
            raiseServerError(q.lastError());
        }
        // The server went away. Open the connection again; a read outside a transaction is
        // simply repeated. A statement inside a transaction went with it (the server rolls an
        // open transaction back), but a write on its own may have been done before the link broke.
        const bool inTransaction = dataModule->inTransaction();
        // Rests on the transaction state read before reconnecting, that is, the state when the
        // link broke.
        const bool repeatable = expectRows && !inTransaction;
        try {
            dataModule->reconnect();
        } catch (const std::exception &) {
            // When reconnecting fails too, a lone write is reported as unknown in outcome; a read
            // or a statement in a transaction passes on the reconnection's own error.
            if (!repeatable && !inTransaction)
                throw OutcomeUnknown(false);   // a write on its own may have been done
            throw;
        }
        // The link is back but the statement is not sent again: a transaction has lost its earlier
        // steps, and repeating a lone write might do it twice.
        if (!repeatable) {
            if (inTransaction)
                throw ConnectionRestored();
            throw OutcomeUnknown();
        }
        // The old query object belongs to the lost connection, so a new one is made. There is one
        // repeat; if it fails, the error is raised whatever its kind.
        q = QSqlQuery(QSqlDatabase::database(m_connectionName, false));
        q.setForwardOnly(true);
        if (!execute())
            raiseServerError(q.lastError());
    }

    m_rowsAffected = q.numRowsAffected();
    // A statement opened for rows that yields no result set leaves the query closed.
    if (expectRows && q.isSelect()) {
        QueryRows read;
        read.header = q.record();
        const int columns = read.header.count();
        while (q.next()) {
            QList<QVariant> row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row << q.value(c);
            read.rows.push_back(std::move(row));
        }
        adopt(std::move(read));
    }
}

QueryRows NamedQuery::takeRows()
{
    QueryRows taken{m_header, std::move(m_rows)};
    // A vector that was moved from has no promised content, so it is emptied explicitly before
    // close() looks at it.
    m_rows.clear();
    close();
    return taken;
}

// Order matters: the header and read indexes must be in place before keys are made or rows sorted,
// and the model is reset before opened() goes out, so that listeners find the new rows.
void NamedQuery::adopt(QueryRows read)
{
    close();
    m_header = std::move(read.header);
    m_rows = std::move(read.rows);
    m_cursor = 0;
    m_active = true;
    m_readIndex.resize(m_rows.size());
    // Fresh rows stand in read order, so row n has read index n; sorting later shuffles these
    // numbers along with the rows.
    std::iota(m_readIndex.begin(), m_readIndex.end(), 0);
    startSortKeys();
    // If the new result lacks the field, the rows stay in the statement's order and nothing is
    // raised; the field is remembered for later reads.
    if (!m_sortField.isEmpty() && m_header.indexOf(m_sortField) >= 0)
        sortRows(m_sortField);   // the order chosen by a title click lasts
    m_model.reset();
    emit opened();
}

void NamedQuery::open() { run(true); }

NamedQuery *NamedQuery::reopen(const QList<QPair<QString, QVariant>> &values)
{
    // Parameters not named in values keep what they were last given. An undeclared name raises
    // here, with the query already closed.
    close();
    for (const auto &[name, value] : values)
        setParam(name, value);
    open();
    return this;
}

QList<QPair<int, QString>> NamedQuery::idNames() const
{
    // A result without one of these fields gives index -1, which value() answers with an empty
    // QVariant: 0 for the id, "" for the name.
    const int id = m_header.indexOf(QStringLiteral("id")), name = m_header.indexOf(QStringLiteral("name"));
    QList<QPair<int, QString>> out;
    for (int r = 0; r < recordCount(); ++r)
        out.append({value(r, id).toInt(), value(r, name).toString()});
    return out;
}

void NamedQuery::execSQL() { run(false); }

void NamedQuery::close()
{
    // With nothing held there is no model reset and no closed() signal, so closing twice is
    // harmless.
    if (!m_active && m_rows.empty())
        return;
    m_active = false;
    m_rows.clear();
    m_sortKeys.clear();
    m_pendingKeys.clear();   // keys still being made are dropped when they are done
    m_readIndex.clear();
    m_header = QSqlRecord();
    m_cursor = 0;
    m_model.reset();
    emit closed();
}

// One column's values in a form quick to compare. Either number or text is filled, as numeric
// says, and null is filled in both cases; all are indexed by the position a value had when given.
struct NamedQuery::SortKeys {
    bool numeric = true;                                // every value a number (or empty)
    std::vector<char> null;
    std::vector<double> number;
    std::vector<std::optional<QCollatorSortKey>> text;  // when not all numbers
    SortKeys(size_t n, const std::function<const QVariant &(size_t)> &at);
    bool less(size_t a, size_t b) const
    {
        // Empty values come first and count as equal to each other. This test must precede the
        // comparison, since an empty value has no text key.
        if (null[a] || null[b])
            return null[a] && !null[b];
        return numeric ? number[a] < number[b] : text[a]->compare(*text[b]) < 0;
    }
    // Returns indexes and moves no values: 10, 9 and an empty value give 2, 1, 0.
    std::vector<size_t> order() const
    {
        std::vector<size_t> out(null.size());
        std::iota(out.begin(), out.end(), 0);
        std::stable_sort(out.begin(), out.end(), [this](size_t a, size_t b) { return less(a, b); });
        return out;
    }
};

NamedQuery::SortKeys::SortKeys(size_t n, const std::function<const QVariant &(size_t)> &at)
{
    const auto isNumber = [](const QVariant &v) {
        switch (v.metaType().id()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Double: case QMetaType::Float:
            return true;
        default:
            return false;
        }
    };
    null.resize(n);
    for (size_t r = 0; r < n; ++r) {
        const QVariant &v = at(r);
        null[r] = v.isNull();
        // A single value that is neither a number nor empty turns the whole column to text
        // comparison.
        numeric = numeric && (v.isNull() || isNumber(v));
    }
    if (numeric) {
        number.resize(n);
        for (size_t r = 0; r < n; ++r)
            number[r] = null[r] ? 0 : at(r).toDouble();
        return;
    }
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    // Runs of digits compare by their value, so "Тур 9" comes before "Тур 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    text.resize(n);
    for (size_t r = 0; r < n; ++r)
        if (!null[r])
            text[r] = collator.sortKey(at(r).toString());
}

void NamedQuery::startSortKeys()
{
    constexpr size_t kLongList = 1000;   // below this, a click makes its keys at once, unnoticed
    if (m_rows.size() < kLongList)
        return;
    // One task for each column. It owns its copy of the values, so closing the query does not pull
    // them from under the worker.
    for (int column = 0; column < m_header.count(); ++column) {
        QVariantList values;   // shared copies: the worker reads them while the rows may move
        values.reserve(qsizetype(m_rows.size()));
        for (const QList<QVariant> &row : m_rows)
            values << row[column];
        // A packaged_task cannot be copied, so the pool's lambda holds it through a shared
        // pointer, which also keeps it alive until it has run.
        auto task = std::make_shared<std::packaged_task<std::shared_ptr<SortKeys>()>>([values = std::move(values)] {
            return std::make_shared<SortKeys>(size_t(values.size()), [&values](size_t r) -> const QVariant & { return values[qsizetype(r)]; });
        });
        m_pendingKeys[column] = task->get_future().share();
        QThreadPool::globalInstance()->start([task] { (*task)(); });
    }
}

NamedQuery::SortKeys &NamedQuery::sortKeys(int column)
{
    // A reference into the map: filling it stores the keys for later sorts of the same read.
    std::shared_ptr<SortKeys> &keys = m_sortKeys[column];
    if (keys)
        return *keys;
    if (const auto pending = m_pendingKeys.find(column); pending != m_pendingKeys.end()) {
        // get() waits if the worker has not finished, so an early click may pause here.
        keys = pending->second.get();   // made on a worker by now, or soon
        m_pendingKeys.erase(pending);
        return *keys;
    }
    std::vector<size_t> rowAt(m_rows.size());   // the row that came n-th in the read
    for (size_t r = 0; r < m_readIndex.size(); ++r)
        rowAt[m_readIndex[r]] = r;
    keys = std::make_shared<SortKeys>(m_rows.size(), [&](size_t n) -> const QVariant & { return m_rows[rowAt[n]][column]; });
    return *keys;
}

// Uses the same key rules as sortRows, but on loose values, without a query or its rows.
std::vector<size_t> NamedQuery::sortOrder(const QVariantList &values)
{
    return SortKeys(size_t(values.size()), [&values](size_t r) -> const QVariant & { return values[qsizetype(r)]; }).order();
}

void NamedQuery::sortRows(const QString &fieldName)
{
    const int column = m_header.indexOf(fieldName);
    // Checked before anything changes, so an unknown field leaves the rows and the remembered
    // order as they were.
    if (column < 0)
        throw VardexError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), fieldName));
    m_sortField = fieldName;
    const SortKeys &keys = sortKeys(column);
    // Holds current row places, while the keys are looked up through m_readIndex. With read
    // indexes {2, 0, 1}, comparing places 0 and 1 compares keys 2 and 0.
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // stable: rows equal in this column keep the order the last click gave them
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys.less(m_readIndex[a], m_readIndex[b]); });
    std::vector<QList<QVariant>> rows;
    std::vector<size_t> readIndex;
    rows.reserve(order.size());
    readIndex.reserve(order.size());
    // Each row is moved with its read index beside it, so that the next sort still finds the right
    // keys.
    for (size_t i : order) {
        rows.push_back(std::move(m_rows[i]));
        readIndex.push_back(m_readIndex[i]);
    }
    m_rows = std::move(rows);
    m_readIndex = std::move(readIndex);
    // The cursor goes to the first row of the new order; it does not follow the row it was on.
    m_cursor = 0;
    m_model.reset();
}

void NamedQuery::removeRow(int row)
{
    if (row < 0 || row >= recordCount())
        return;
    m_model.removeRow(row, [&] {
        m_rows.erase(m_rows.begin() + row);
        m_readIndex.erase(m_readIndex.begin() + row);   // the keys stay: they are found by the read's index
        // Keeps the cursor within the shorter list: at the end of 3 rows it stood at 3, and after
        // a removal it stands at 2, still the end.
        m_cursor = std::min(m_cursor, recordCount());
    });
}

void NamedQuery::moveTo(int row)
{
    // The upper bound is the count itself, the position at which eof() is true, so a row too large
    // means the end, not the last row.
    m_cursor = std::clamp(row, 0, recordCount());
}

QVariant NamedQuery::value(int row, int column) const
{
    // A place outside the rows or columns gives an empty value, so reading past the end does not
    // raise.
    if (row < 0 || row >= recordCount() || column < 0 || column >= m_header.count())
        return {};
    return m_rows[size_t(row)][column];
}

QVariant NamedQuery::value(int row, const QString &fieldName) const
{
    const int column = m_header.indexOf(fieldName);
    // The name is checked before the row. A closed query has an empty header, so reading it by
    // name raises, while an open one without rows gives an empty value.
    if (column < 0)
        throw VardexError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), fieldName));
    return value(row, column);
}

QVariant NamedQuery::field(const QString &fieldName) const
{
    return value(m_cursor, fieldName);
}
