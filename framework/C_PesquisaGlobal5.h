#pragma once
/// TF_PesquisaGlobal5: the lookup dialog shared by every window of the module (one instance,
/// F_PesquisaGlobal5, created at load and reused modally).

#include <QDialog>

namespace pesagem::framework {

class TF_PesquisaGlobal5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);
};

} // namespace pesagem::framework
