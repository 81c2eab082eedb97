// A closed lot keeps its weighings, whoever writes: rows inserted into it and weights changed on
// it are refused with SQLSTATE 55000 and a sentence for the operator, as are dead-animal counts,
// and a write that waits for a closing under way is refused once the closing commits.
#include "tests/support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>

#include <thread>

using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;

namespace {

class LoteEncerradoTest : public ::testing::Test {
protected:
    ScratchDatabase scratch{QStringLiteral("lote_encerrado_super")};
    QSqlDatabase db =
        scratch.openConnection(QStringLiteral("lote_encerrado_operador"), QStringLiteral("operador"));

    /// The statement's SQLSTATE and the server's sentence ("" and "" when it succeeds).
    static std::pair<QString, QString> tenta(const QSqlDatabase &c, const QString &sql)
    {
        QSqlQuery q(c);
        if (q.exec(sql))
            return {};
        return {q.lastError().nativeErrorCode(), q.lastError().databaseText()};
    }
    QString quando(int lote) const
    {
        return scalar(db, QStringLiteral("select to_char(data_encerramento, 'DD/MM/YYYY HH24:MI') from "
                                         "novra_pec.lote_abate where id_lote_abate = %1")
                              .arg(lote))
            .toString();
    }
};

const QString InsereNoLote2 = QStringLiteral(
    "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, "
    "id_especie_gado, "
    "id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, origem) "
    "select 2, m + 2 * n - 1, m + 2 * n, 0, 0, 1, 13, 1, 1, 'M' from generate_series(1, %1) n,"
    " (select coalesce(max(carcaca2), 0) m from novra_pec.carcaca_pesagem where id_lote_abate = 2) x");

TEST_F(LoteEncerradoTest, WritesIntoAClosedLotAreRefusedAndAnOpenLotTakesThem)
{
    // Lot 2 is open with no rows; the generation inserts one, and the weighing window weighs it.
    exec(db, InsereNoLote2.arg(1));
    const QString id =
        scalar(db, QStringLiteral("select max(id_carcaca_pesagem) from novra_pec.carcaca_pesagem "
                                  "where id_lote_abate = 2"))
            .toString();
    struct Caso {
        const char *caso;
        QString sql;
        bool recusadaEncerrado; // refused once the lot is closed
        const char *frase;      // the sentence's end
    };
    const Caso casos[] = {
        {"insert of several rows in one statement", InsereNoLote2.arg(3), true,
         "suas pesagens não podem ser incluídas, alteradas nem excluídas."},
        {"a weight",
         QStringLiteral(
             "update novra_pec.carcaca_pesagem set peso1 = peso1 + 120.5 where id_carcaca_pesagem = ") +
             id,
         true, "suas pesagens não podem ser incluídas, alteradas nem excluídas."},
        {"a decimal weight of side B",
         QStringLiteral(
             "update novra_pec.carcaca_pesagem set peso2 = peso2 + 118.25 where id_carcaca_pesagem = ") +
             id,
         true, "suas pesagens não podem ser incluídas, alteradas nem excluídas."},
        {"a row moved into the lot",
         QStringLiteral(
             "update novra_pec.carcaca_pesagem set id_lote_abate = 2 where id_carcaca_pesagem = 6"),
         true, "suas pesagens não podem ser incluídas, alteradas nem excluídas."},
        {"a row deleted (the undo of an import)",
         QStringLiteral("delete from novra_pec.carcaca_pesagem where id_carcaca_pesagem = (select "
                        "max(id_carcaca_pesagem) from novra_pec.carcaca_pesagem where id_lote_abate = 2)"),
         true, "suas pesagens não podem ser incluídas, alteradas nem excluídas."},
        {"the dead-animal counts",
         QStringLiteral("update novra_pec.lote_abate set qtde_mortos_viagem = 1, qtde_mortos_sequestro = 0 "
                        "where id_lote_abate = 2"),
         true, "as quantidades de mortos não podem ser alteradas."},
        {"what is not a weight (the quality)",
         QStringLiteral(
             "update novra_pec.carcaca_pesagem set id_qualidade_carcaca = 2 where id_carcaca_pesagem = ") +
             id,
         false, ""},
        {"the same weight written again",
         QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = peso1 where id_carcaca_pesagem = ") +
             id,
         false, ""},
    };
    // Open: everything is taken (the moved row goes back where it was).
    for (const Caso &c : casos) {
        EXPECT_EQ(tenta(db, c.sql).first, QString()) << c.caso;
    }
    exec(db, QStringLiteral(
                 "update novra_pec.carcaca_pesagem set id_lote_abate = 1 where id_carcaca_pesagem = 6"));

    exec(db, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(2, 1)"));
    const int linhas =
        scalar(db, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2"))
            .toInt();
    for (const Caso &c : casos) {
        const auto [estado, texto] = tenta(db, c.sql);
        if (!c.recusadaEncerrado) {
            EXPECT_EQ(estado, QString()) << c.caso << ": " << texto.toStdString();
            continue;
        }
        EXPECT_EQ(estado, QStringLiteral("55000")) << c.caso;
        const QString inicio =
            QStringLiteral("O Lote 2 está encerrado (encerrado por OPERADOR em %1): ").arg(quando(2));
        EXPECT_TRUE(texto.contains(inicio + QString::fromUtf8(c.frase)))
            << c.caso << ": " << texto.toStdString();
    }
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2"))
            .toInt(),
        linhas);
    EXPECT_EQ(scalar(db, QStringLiteral("select concat(peso1, '/', peso2) from novra_pec.carcaca_pesagem "
                                        "where id_carcaca_pesagem = ") +
                             id)
                  .toString(),
              QStringLiteral("120.5/118.25"));

    // Reopened, the lot takes weights again.
    exec(db, QStringLiteral("call novra_pec.pkg_lote_abate_liberar_pesagem(2, 1)"));
    EXPECT_EQ(tenta(db, casos[1].sql).first, QString());
}

/// Two sessions: an insert that waits for a closing under way is refused once the closing
/// commits, and a closing that waits for an insert sees the new row when it goes on.
TEST_F(LoteEncerradoTest, AWriteAndAClosingAtOnceNeverLeaveARowInAClosedLotUnseen)
{
    QSqlDatabase outra =
        scratch.openConnection(QStringLiteral("lote_encerrado_outra"), QStringLiteral("operador"));

    // The closing holds the lot: the insert waits, then is refused.
    ASSERT_TRUE(outra.transaction());
    exec(outra, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(2, 1)"));
    exec(db, QStringLiteral("set lock_timeout = '200ms'"));
    EXPECT_EQ(tenta(db, InsereNoLote2.arg(1)).first, QStringLiteral("55P03")) << "it waits for the closing";
    ASSERT_TRUE(outra.commit());
    EXPECT_EQ(tenta(db, InsereNoLote2.arg(1)).first, QStringLiteral("55000"));
    exec(outra, QStringLiteral("call novra_pec.pkg_lote_abate_liberar_pesagem(2, 1)"));

    // The insert holds the lot: the closing waits for it, and then its rows are in the lot.
    ASSERT_TRUE(db.transaction());
    exec(db, InsereNoLote2.arg(2));
    exec(outra, QStringLiteral("set lock_timeout = '200ms'"));
    EXPECT_EQ(tenta(outra, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(2, 1)")).first,
              QStringLiteral("55P03"))
        << "the closing waits for the insert";
    ASSERT_TRUE(db.commit());
    exec(outra, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(2, 1)"));
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 2"))
            .toInt(),
        2);
}

} // namespace
