// The caption of the program's window; its server finds no other name.
const char* const kClientCaption = "VUR Games - Quarnel v 1.0";
