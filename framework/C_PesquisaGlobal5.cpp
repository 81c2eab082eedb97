#include "framework/C_PesquisaGlobal5.h"

namespace pesagem::framework {

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    setWindowTitle(QStringLiteral("Pesquisa"));
}

} // namespace pesagem::framework
