; Writing the vector table directly is refused; only DOS function 25h may.
cpu 8086
org 100h
        xor     ax, ax
        mov     es, ax
        mov     word [es:0], 1234h
        int     20h
