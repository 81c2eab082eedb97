#pragma once
/// TF_CarcacaPesagem: the weighing window, where the operator chooses company, slaughter date
/// and lot and works on the lot's weighing rows. Opened by Ex_F_CarcacaPesagem.

#include <QWidget>

namespace pesagem::weighing {

class TF_CarcacaPesagem : public QWidget {
    Q_OBJECT
public:
    explicit TF_CarcacaPesagem(QWidget *parent = nullptr);
};

} // namespace pesagem::weighing
