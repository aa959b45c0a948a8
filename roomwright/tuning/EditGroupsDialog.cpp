#include "roomwright/tuning/EditGroupsDialog.h"

namespace
{
constexpr int kWidth = 650, kHeight = 500;
} // namespace

EditGroupsDialog::EditGroupsDialog(MEZDelegate* d, int k) : delegate(d), kind(k == 0 ? 0 : 1)
{
    setSize(kWidth, kHeight);
}
