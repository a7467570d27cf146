; Never ends: the budget must stop it.
cpu 8086
org 100h
here:   jmp     here
