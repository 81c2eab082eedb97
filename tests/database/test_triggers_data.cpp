// The slaughter record of a weighing row takes its slaughter date from the lot, also when the
// lot is of another day than today.
#include "tests/support/TestDatabase.h"

using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;

namespace {

// The slaughter date must come from the lot even when the lot's day differs from the current date.
TEST(SlaughterRecordDateTest, ARowOfALotOfAnotherDayGetsTheLotsDate)
{
    ScratchDatabase scratch{QStringLiteral("triggers_data_super")};
    QSqlDatabase db =
        scratch.openConnection(QStringLiteral("triggers_data_operador"), QStringLiteral("operador"));
    // The superuser connection moves lot 2 to a fixed earlier day before the operator inserts.
    exec(scratch.db(), QStringLiteral("update novra_pec.lote_abate set data = timestamp '2024-02-10' "
                                      "where id_lote_abate = 2"));
    const double key =
        scalar(db, QStringLiteral("select nextval('novra_pec.sq_carcaca_pesagem')")).toDouble();
    exec(
        db,
        QStringLiteral("insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_classificacao_pesagem, "
                       "carcaca1, carcaca2, peso1, peso2, id_qualidade_carcaca, id_tipificacao_gado, "
                       "id_lote_abate, id_especie_gado, origem, modificado, tara, nome_terminal) values "
                       "(?, 11, 1, 2, 0, 0, 1, 1, 2, 1, 'M', 0, 2.5, 'PC-01')"),
        {key});
    // Comparing formatted text checks the day alone, so neither the time of day nor the driver's
    // date conversion can affect the result.
    EXPECT_EQ(scalar(db,
                     QStringLiteral("select to_char(data_abate, 'DD/MM/YYYY') from novra_pec.registro_abate "
                                    "where id_carcaca_pesagem = ?"),
                     {key})
                  .toString(),
              QStringLiteral("10/02/2024"));
}

// An occurrence code with no matching row must be accepted and stored unchanged.
TEST(SlaughterRecordDateTest, ARowWithAnOccurrenceCodeThatDoesNotExistIsStored)
{
    // Generation keeps a code that its check refused in the edit and inserts it as it is.
    ScratchDatabase scratch{QStringLiteral("triggers_ocorrencia_super")};
    QSqlDatabase db =
        scratch.openConnection(QStringLiteral("triggers_ocorrencia_operador"), QStringLiteral("operador"));
    // This precondition makes sure 999 really is missing, so the successful insert proves no
    // reference check rejects it.
    ASSERT_EQ(
        scalar(db, QStringLiteral(
                       "select count(*) from novra_pec.ocorrencia_abate where id_ocorrencia_abate = 999"))
            .toInt(),
        0);
    const double key =
        scalar(db, QStringLiteral("select nextval('novra_pec.sq_carcaca_pesagem')")).toDouble();
    exec(db,
         QStringLiteral(
             "insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_classificacao_pesagem, "
             "carcaca1, carcaca2, peso1, peso2, id_qualidade_carcaca, id_tipificacao_gado, "
             "id_lote_abate, id_especie_gado, origem, modificado, tara, nome_terminal, "
             "id_ocorrencia_abate) values (?, 11, 1, 2, 0, 0, 1, 1, 2, 1, 'M', 0, 2.5, 'PC-01', 999)"),
         {key});
    // Reading the code back from the weighing row shows it was stored as given, not replaced or
    // set to null.
    EXPECT_EQ(scalar(db,
                     QStringLiteral("select id_ocorrencia_abate from novra_pec.carcaca_pesagem "
                                    "where id_carcaca_pesagem = ?"),
                     {key})
                  .toInt(),
              999);
}

} // namespace
