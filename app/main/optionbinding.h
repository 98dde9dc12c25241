// The option dialogs' load and store: one loop over a binding table (see
// app/settings/optionsdata.h) between a record and the dialog's controls,
// found by their names among the components the dialog owns.
#pragma once

struct TBindingTable;
class TComponent;
class TPersistent;

// Every row's value of Record into its controls, in the table's order.
// A control the dialog does not own raises: the table does not fit it.
void LoadBoundControls(const TBindingTable& Table, TPersistent& Record, TComponent& Dialog);
// The controls of the stored rows into Record.
void StoreBoundControls(const TBindingTable& Table, TPersistent& Record, const TComponent& Dialog);
