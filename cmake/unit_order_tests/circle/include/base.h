/* The root of the public headers. */
#pragma once
