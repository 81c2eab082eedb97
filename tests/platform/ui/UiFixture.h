#pragma once
// Helpers of the data-aware control tests: an in-memory table of animals, a capture of the
// error handler, and a window to put the controls in.
//
// animalTable() holds three rows:
//   CODIGO 7   NOME 'Boi'      PESO 1234567.8  ABATE 01/03/2024 08:30  ATIVO '1'  FORMATO 'B'  OBS 'linha 1'
//   CODIGO 12  NOME 'Vaca'     PESO 180        ABATE null              ATIVO '0'  FORMATO 'C'  OBS null
//   CODIGO 31  NOME 'Novilho'  PESO null       ABATE null              ATIVO null FORMATO null OBS null

#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tests/support/Operator.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace pesagem::test {

inline std::unique_ptr<db::Query> animalTable()
{
    using db::FieldClass;
    auto q = std::make_unique<db::Query>();
    q->setObjectName(QStringLiteral("Q_Animal"));
    q->addField(QStringLiteral("CODIGO"), FieldClass::Float).setDisplayFormat(QStringLiteral("000"));
    q->addField(QStringLiteral("NOME"), FieldClass::Text, 20);
    q->addField(QStringLiteral("PESO"), FieldClass::Float).setDisplayFormat(QStringLiteral("##,###,##0.00"));
    q->addField(QStringLiteral("ABATE"), FieldClass::DateTime);
    q->addField(QStringLiteral("ATIVO"), FieldClass::Text, 1);
    q->addField(QStringLiteral("FORMATO"), FieldClass::Text, 1);
    q->addField(QStringLiteral("OBS"), FieldClass::LargeText);
    q->createTable();
    const QVariantList rows[] = {
        {7.0, "Boi", 1234567.8, QDateTime(QDate(2024, 3, 1), QTime(8, 30)), "1", "B", "linha 1"},
        {12.0, "Vaca", 180.0, QVariant(), "0", "C", QVariant()},
        {31.0, "Novilho", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    for (const QVariantList &row : rows) {
        q->append();
        for (int i = 0; i < row.size(); ++i)
            q->field(i).setValue(row[i]);
        q->post();
    }
    q->first();
    return q;
}

/// Records every message handed to the error handler while it lives.
class ErrorCapture {
public:
    ErrorCapture()
    {
        ui::setErrorHandler([this](const QString &message) { messages << message; });
    }
    ~ErrorCapture() { ui::setErrorHandler(nullptr); }
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;
    QStringList messages;
};

/// Shows `window` and makes it the active window, so that keys reach its focused control.
inline void activate(QWidget &window)
{
    window.resize(640, 320);
    ASSERT_TRUE(test::showActive(&window));
}

} // namespace pesagem::test
