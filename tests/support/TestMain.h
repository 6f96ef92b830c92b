#pragma once
// Shared set-up for test mains: pins what varies between machines.
