#include "ui/Dialog.h"

CDialog::CDialog() = default;

CDialog::~CDialog() = default;

void CDialog::Draw() {}
